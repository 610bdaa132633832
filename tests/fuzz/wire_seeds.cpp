// Writes one file for each sample network message into the folder named, as the wire
// fuzzer's seeds.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/wire_samples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wire_seeds FOLDER\n");
        return 2;
    }
    for (const tests::WireSample& sample : tests::wireSamples()) {
        const std::vector<std::uint8_t> bytes = session::wire::encode(sample.message);
        const std::string path = std::string(argv[1]) + "/" + sample.name;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "wire_seeds: cannot write %s: check that the folder exists and is writable\n",
                         path.c_str());
            return 2;
        }
    }
    return 0;
}

#!/usr/bin/env python3
"""Online rooms through nginx with TLS, as the shipped site file sets it up: two room servers
(shards A and B) behind one nginx that runs that file, its values (ports, certificate, page
folder) put in and its "shard B" lines uncommented, as an administrator would.

    nginx_test.py BLIXO_ROOMS BLIXO_SCENARIO SITE_FILE

A certificate authority and the certificates are made at test time and handed to the drivers
by SSL_CERT_FILE. Checked:
- the page is served at / over HTTPS (its ?room= links too), and plain HTTP is sent to HTTPS;
- four rooms opened one after another through nginx go two to each server (the least busy
  gets the next), each code beginning with the letter of the server that says it opened it;
- a guest joins each through nginx (one typing the code in small letters) and both drivers
  play their scripts to the match, their copies agreeing; each room closes on its server;
- a certificate for another name, and one from an authority the player does not trust, are
  refused with one line and status 2, and no room is opened by either;
- ws:// to the site, which sends plain HTTP to HTTPS, is told to use wss://; a room of a shard
  whose server is down is told the server cannot be reached, in the page's words.
"""
import argparse
import os
import pathlib
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import http.client

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "net"))
from whole_match import Side as DriverSide  # noqa: E402

LOCAL = "127.0.0.1"
# Debian puts nginx in /usr/sbin, which an ordinary user's PATH may lack.
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)
    return condition


def free_port():
    """A TCP port no one listens on now."""
    with socket.socket() as sock:
        sock.bind((LOCAL, 0))
        return sock.getsockname()[1]


def wait_until(condition, within, step=0.02):
    """Whether `condition()` came true within `within` seconds."""
    end = time.monotonic() + within
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(step)
    return True


# ---- Certificates -------------------------------------------------------------------------------

def openssl(*words, folder):
    subprocess.run(["openssl", *words], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def authority(folder, name):
    """A certificate authority of our own: NAME.pem and NAME.key."""
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-subj", f"/CN=Blixo-Blaxo! test authority {name}", "-days", "2",
            "-keyout", f"{name}.key", "-out", f"{name}.pem", folder=folder)
    return folder / f"{name}.pem"


def certificate(folder, name, by, alt_names):
    """A server's certificate for `alt_names`, signed by the authority `by`: NAME.pem, NAME.key."""
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-subj", f"/CN={alt_names.split(',')[0].split(':')[1]}", "-keyout", f"{name}.key",
            "-out", f"{name}.csr", folder=folder)
    (folder / f"{name}.ext").write_text(f"subjectAltName={alt_names}\nbasicConstraints=CA:FALSE\n"
                                        "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{by}.pem", "-CAkey", f"{by}.key",
            "-CAcreateserial", "-days", "2", "-extfile", f"{name}.ext", "-out", f"{name}.pem",
            folder=folder)
    return folder / f"{name}.pem", folder / f"{name}.key"


# ---- The room servers and nginx ------------------------------------------------------------------

class RoomServer:
    """blixo-rooms on a free port of the loopback, behind nginx, its lines read as they come."""

    def __init__(self, shard):
        self.shard = shard
        self.lines = []
        self.process = subprocess.Popen(
            [args.rooms, "--port=0", f"--listen={LOCAL}", f"--shard={shard}", f"--trusted-proxy={LOCAL}"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        if not wait_until(lambda: self.port or self.process.poll() is not None, 20):
            raise SystemExit(f"room server {shard} did not say where it listens: {self.lines}")
        if not self.port:
            raise SystemExit(f"room server {shard} ended: {self.lines}")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    @property
    def port(self):
        for line in self.lines[:1]:
            found = re.fullmatch(r"blixo-rooms: listening on http://127\.0\.0\.1:(\d+)", line)
            if found:
                return int(found.group(1))
        return None

    def said(self, line):
        return line in self.lines

    def stop(self):
        if self.process.returncode is not None:
            return  # (stopped already)
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        check(status == 0, f"room server {self.shard} ends on SIGTERM with status 0, not {status}")


def render(site, values):
    """The shipped site file with the test's values put in place of the administrator's, each
    replacement made exactly as often as the file is known to need it (so that a change of the
    file cannot leave a value of its own untested), and its "shard B" lines uncommented."""
    text = site
    for old, new, times in values:
        found = text.count(old)
        if found != times:
            raise SystemExit(f"the site file has {found} of {old!r}, not {times}: update this test's values")
        text = text.replace(old, new)
    text, shard_b = re.subn(r"^(\s*)#(.*# shard B)$", r"\1\2", text, flags=re.M)
    if shard_b != 3:
        raise SystemExit(f"the site file has {shard_b} lines for shard B, not 3: update this test")
    return text


class Nginx:
    """nginx as this user, in a folder of its own (configuration, pid, logs, temporary files),
    running the site file rendered for the test; `daemon off` keeps it our child."""

    def __init__(self, folder, site, certificate, key, servers):
        folder.mkdir()
        # Its ports are free when chosen; should another program take one before nginx does,
        # nginx ends at once and is started again on others.
        for _ in range(3):
            self.https, self.http = free_port(), free_port()
            self._configure(folder, site, certificate, key, servers)
            self.process = subprocess.Popen([NGINX, "-p", str(folder), "-c", str(folder / "nginx.conf"),
                                             "-e", str(folder / "error.log")],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
            wait_until(self.answers, 15, 0.05)
            if self.process.poll() is None and self.answers():
                return
            self.stop()
        raise SystemExit("nginx did not start:\n" + (folder / "error.log").read_text())

    def _configure(self, folder, site, certificate, key, servers):
        rendered = render(site, [
            ("listen 80;", f"listen {LOCAL}:{self.http};", 1),
            ("listen 443 ssl;", f"listen {LOCAL}:{self.https} ssl;", 1),
            ("listen [::]:80;\n", "", 1),            # the loopback here may have no IPv6
            ("listen [::]:443 ssl;\n", "", 1),
            ("server_name games.example.org;", "server_name localhost;", 2),
            ("/etc/ssl/certs/blixo-blaxo.pem;", f"{certificate};", 1),
            ("/etc/ssl/private/blixo-blaxo.key;", f"{key};", 1),
            ("root /var/www/blixo-blaxo;", f"root {args.page};", 1),
            ("server 127.0.0.1:8101;", f"server {LOCAL}:{servers['A'].port};", 2),
            ("server 127.0.0.1:8102;", f"server {LOCAL}:{servers['B'].port};", 2),
        ])
        (folder / "blixo-blaxo.conf").write_text(rendered)
        temp = " ".join(f"{kind}_temp_path {folder}/{kind};" for kind in
                        ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        # As root, nginx's workers would take the user nobody, who may not read the test's folder.
        user = "user root;" if os.geteuid() == 0 else ""
        (folder / "nginx.conf").write_text(f"""
daemon off;
worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log info;
{user}
events {{ worker_connections 256; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log {folder}/access.log;
    {temp}
    include {folder}/blixo-blaxo.conf;
}}
""")

    def answers(self):
        """Whether nginx takes connections on its HTTPS port (or has ended, and never will)."""
        if self.process.poll() is not None:
            return True
        with socket.socket() as sock:
            return sock.connect_ex((LOCAL, self.https)) == 0

    def url(self):
        return f"wss://localhost:{self.https}"

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# ---- The drivers --------------------------------------------------------------------------------

class Side(DriverSide):
    """One run of the driver (a side of an online game) that trusts the test's authority."""
    every = []  # every side, so that none is left running whatever happens

    def __init__(self, folder, name, words, script, trust):
        Side.every.append(self)
        super().__init__(args.driver, folder, name, words, script, check,
                         env={**os.environ, "SSL_CERT_FILE": str(trust)})

    def first_line(self, within):
        """The first line the side printed, once it has (or nothing)."""
        lines = self.first_lines(1, within)
        return lines[0] if lines else None


# The host's player starts the match; the guest types his name and leaves a second after both
# looked at the match, so that the host, who stays, sees him go.
HOST_SCRIPT = """wait 1000
click Form4.Image1
wait 6500
print gname1 gname2
screens
wait 6000
"""
GUEST_SCRIPT = """type "Bob"
wait 7500
print gname1 gname2
screens
wait 1000
"""


def rooms_through_nginx(folder, servers, trust):
    proxy = Nginx(folder / "nginx", args.site.read_text(), *certificate(
        folder, "localhost", "authority", "DNS:localhost,IP:127.0.0.1"), servers)
    try:
        page_and_redirect(proxy, trust)
        games(folder, proxy, servers, trust)
        refused(folder, proxy, servers, trust)
        plain_and_down(folder, proxy, servers, trust)
    finally:
        proxy.stop()


def page_and_redirect(proxy, trust):
    tls = ssl.create_default_context(cafile=str(trust))
    index = (args.page / "index.html").read_text()
    for target in ("/", "/?room=A123456"):
        connection = http.client.HTTPSConnection("localhost", proxy.https, context=tls, timeout=10)
        connection.request("GET", target)
        answer = connection.getresponse()
        body = answer.read().decode()
        check(answer.status == 200 and body == index, f"GET {target} over HTTPS gives the page: {answer.status}")
        connection.close()
    connection = http.client.HTTPConnection(LOCAL, proxy.http, timeout=10)
    connection.request("GET", "/?room=A123456", headers={"Host": "localhost"})
    answer = connection.getresponse()
    check(answer.status == 301 and answer.getheader("Location") == "https://localhost/?room=A123456",
          f"plain HTTP is sent to HTTPS: {answer.status} {answer.getheader('Location')}")
    connection.close()


def games(folder, proxy, servers, trust):
    hosts = []
    for number in range(4):
        host = Side(folder, f"host{number}", ["--online", f"--server={proxy.url()}"], HOST_SCRIPT, trust)
        line = host.first_line(20) or ""
        found = re.fullmatch(r"room ([0-9A-Z]+)", line)
        if not check(found, f"host {number} opens a room through nginx: {line!r}"):
            host.finish(5)
            print(host.errors)
            return
        hosts.append((host, found.group(1)))
    codes = [code for _, code in hosts]
    letters = sorted(code[0] for code in codes)
    check(letters == ["A", "A", "B", "B"], f"the four rooms go two to each server: {codes}")
    for code in codes:
        owner = servers.get(code[0])
        check(owner and wait_until(lambda: owner.said(f"room {code} opened"), 10),
              f"room {code} is opened on server {code[0]}")
        for other in servers.values():
            check(other is owner or not any(code in line for line in other.lines),
                  f"room {code} is not on server {other.shard}")

    guests = [Side(folder, f"guest{number}", [f"--online={code.lower() if number == 0 else code}",
                                              f"--server={proxy.url()}"], GUEST_SCRIPT, trust)
              for number, code in enumerate(codes)]
    for (host, code), guest in zip(hosts, guests):
        guest.finish(60)
        if guest.status != 0:
            host.process.kill()  # rather than wait 30 s for a guest who will not come
        host.finish(60)
        print(f"room {code}: host {host.ended - host.started:.1f} s, guest {guest.ended - guest.started:.1f} s")
        check(host.status == 0 and host.errors == "" and guest.status == 0 and guest.errors == "",
              f"room {code}: both play: host {host.status} {host.errors!r}, guest {guest.status} {guest.errors!r}")
        played = [line for line in host.lines if not line.startswith(("room ", "token "))]
        joined = [line for line in guest.lines if not line.startswith("token ")]
        check(played[:-1] == joined and played[-1:] == ["left"],
              f"room {code}: both copies agree and the host sees the guest leave: {played} / {joined}")
        check(any('gname2="Bob' in line for line in played), f"room {code}: the host's match has the guest's name")
        check(any(line.startswith("screens: Form1") for line in played), f"room {code}: both reach the match")
    for code in codes:
        owner = servers.get(code[0])
        check(owner and wait_until(lambda: owner.said(f"room {code} closed"), 15),
              f"room {code} closes on server {code[0]}")


def refused(folder, proxy, servers, trust):
    """A certificate for another name, or from an authority the player does not trust: one line,
    status 2, and no room opened."""
    opened = sum(len(server.lines) for server in servers.values())
    elsewhere = Nginx(folder / "nginx-elsewhere", args.site.read_text(), *certificate(
        folder, "elsewhere", "authority", "DNS:elsewhere.test"), servers)
    try:
        cases = [("a certificate for another name", elsewhere.url(), trust, "is for another name"),
                 ("a certificate from an authority not trusted", proxy.url(), authority(folder, "stranger"),
                  "is not trusted")]
        for what, url, trusted, why in cases:
            side = Side(folder, "refused", ["--online", f"--server={url}"], "wait 1000\n", trusted).finish(20)
            print(f"{what}: {side.errors.strip()}")
            check(side.status == 2 and side.lines == [] and side.errors.count("\n") == 1
                  and f"the certificate of localhost {why}" in side.errors and url in side.errors,
                  f"{what} is refused in one line that says so: {side.status} {side.lines} {side.errors!r}")
    finally:
        elsewhere.stop()
    check(sum(len(server.lines) for server in servers.values()) == opened,
          "no room is opened past a refused certificate")


def plain_and_down(folder, proxy, servers, trust):
    """ws:// to the site's plain HTTP port, and a shard whose server is down: one line each, that
    says what to do, and status 2."""
    plain = f"ws://localhost:{proxy.http}"
    side = Side(folder, "plain", ["--online", f"--server={plain}"], "wait 1000\n", trust).finish(20)
    print(f"ws:// to the site: {side.errors.strip()}")
    check(side.status == 2 and side.lines == [] and side.errors.count("\n") == 1
          and "HTTP 301" in side.errors and "use wss://" in side.errors,
          f"ws:// to the site is told to use wss://: {side.status} {side.lines} {side.errors!r}")
    servers["B"].stop()
    side = Side(folder, "down", ["--online=B234567", f"--server={proxy.url()}"], "wait 1000\n", trust).finish(20)
    print(f"a shard that is down: {side.errors.strip()}")
    check(side.status == 2 and side.lines == []
          and side.errors == f"blixo-scenario: cannot reach the room server at {proxy.url()}/rooms: is it running?\n",
          f"a shard that is down cannot be reached, as the page says: {side.status} {side.lines} {side.errors!r}")


parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
parser.add_argument("rooms", metavar="BLIXO_ROOMS")
parser.add_argument("driver", metavar="BLIXO_SCENARIO")
parser.add_argument("site", metavar="SITE_FILE", type=pathlib.Path)
args = parser.parse_args()
started = time.monotonic()
with tempfile.TemporaryDirectory() as work:
    folder = pathlib.Path(work)
    args.page = folder / "page"
    args.page.mkdir()
    (args.page / "index.html").write_text("<!doctype html><title>Blixo-Blaxo!</title>\n")
    trust = authority(folder, "authority")
    servers = {}
    try:
        for shard in "AB":
            servers[shard] = RoomServer(shard)
        rooms_through_nginx(folder, servers, trust)
    finally:
        for side in Side.every:
            if side.process.poll() is None:
                side.process.kill()
                side.process.wait()
        for server in servers.values():
            server.stop()
print(f"rooms through nginx: {time.monotonic() - started:.1f} s, {len(failures)} failed")
sys.exit(1 if failures else 0)

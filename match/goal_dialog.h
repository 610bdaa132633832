#pragma once
// The goal pause dialog Form2: opened by every goal, closed by Space.
#include "platform/form.h"

namespace match {

class MatchScreen;

class GoalDialog : public platform::Form {
public:
    explicit GoalDialog(MatchScreen& match);
    // A goal: load (its opening runs) and show. When the dialog is still open from an
    // earlier goal its opening runs again, so that every goal counts exactly once.
    void open();

private:
    void design() override;
    void onLoad() override { opening(); }
    void opening();
    MatchScreen& match_;
};

}  // namespace match

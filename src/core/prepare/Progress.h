#pragma once
// Progress of long work: the work calls back with the step it is on, in words ("Writing expenses..."), and
// how far it is, on the thread it runs on, so a window can show both in its progress dialog. A report
// that returns false stops the work, which then throws Cancelled and changes nothing.

#include "Error.h"

#include <QString>

#include <concepts>
#include <functional>
#include <utility>

namespace vantrel {

class Progress {
public:
    // done of total steps (total 0: not known yet); false asks to stop.
    using Report = std::function<bool(int done, int total)>;
    // The step the work enters, as people read it.
    using Name = std::function<void(const QString& step)>;

    Progress() = default;
    // A report alone: the work's steps go unnamed.
    template <std::invocable<int, int> F>
    requires(!std::same_as<F, Progress>) Progress(F report) : report_(std::move(report)) {}
    Progress(Report report, Name name) : report_(std::move(report)), name_(std::move(name)) {}

    explicit operator bool() const { return static_cast<bool>(report_); }
    bool operator()(int done, int total) const { return !report_ || report_(done, total); }
    void enter(const QString& step) const {
        if (name_) name_(step);
    }

private:
    Report report_;
    Name name_;
};

// Counts the steps of one piece of work and reports them.
class ProgressCounter {
public:
    explicit ProgressCounter(const Progress& report) : report_(report) {}
    void addToTotal(int steps) { total_ += steps; }
    // Names the part of the work that the next steps belong to.
    void enter(const QString& part) const { report_.enter(part); }
    void step() {
        ++done_;
        if (!report_(done_, total_)) throw Cancelled();
    }

private:
    const Progress& report_;
    int total_ = 0;
    int done_ = 0;
};

} // namespace vantrel

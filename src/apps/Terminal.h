#pragma once
// The two things the command line asks of a terminal, with a POSIX and a Windows branch side by side in
// Terminal.cpp.

#include <QString>

#include <optional>

namespace vantrel::cli {

// Whether standard error is a terminal (where progress may be drawn).
bool stderrIsTerminal();

// Switches echo off, writes the prompt on the terminal and reads one line there, even when standard input
// and output are redirected; typing that came before the prompt is dropped. Nothing when there is no
// terminal or the reading fails.
std::optional<QString> askWithoutEcho(const QString& prompt);

} // namespace vantrel::cli

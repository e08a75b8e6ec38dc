/*
 * Answers the command line's two questions of the terminal, with the branch chosen at compile
 * time: Windows works on the console handles CONIN$ and CONOUT$, POSIX on /dev/tty. Both prompt
 * readers save the input mode, switch echo off, read one line into a 1024-unit buffer, and then
 * put the saved mode back, but only when it could be read. Both strip the line end through
 * withoutLineEnd.
 */
#include "Terminal.h"

#include <cstdio>

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

QString withoutLineEnd(QString line) {
    // Chops every trailing \n and \r, so "pw\r\n" becomes "pw"; spaces and tabs stay as typed.
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

#ifdef _WIN32

bool stderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

// The console itself (CONIN$/CONOUT$), with echo switched off in the input mode while reading.
std::optional<QString> askWithoutEcho(const QString& prompt) {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    std::optional<QString> answer;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
        const auto write = [out](const QString& text) {
            WriteConsoleW(out, reinterpret_cast<const wchar_t*>(text.utf16()),
                          static_cast<DWORD>(text.size()), nullptr, nullptr);
        };
        DWORD saved = 0;
        const bool restore = GetConsoleMode(in, &saved) != 0;
        if (restore) SetConsoleMode(in, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
        // Drops keys typed before the prompt, so they never become part of the answer.
        FlushConsoleInputBuffer(in);
        write(prompt);
        wchar_t line[1024] = {};
        DWORD read = 0;
        // The count is in wchar_t units, so at most 1024 of them reach the answer.
        if (ReadConsoleW(in, line, 1024, &read, nullptr) != 0)
            answer = withoutLineEnd(QString::fromWCharArray(line, static_cast<qsizetype>(read)));
        if (restore) SetConsoleMode(in, saved);
        // Enter was not echoed, so this newline moves past the prompt.
        write(QStringLiteral("\n"));
    }
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return answer;
}

#else

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

// The controlling terminal (/dev/tty), with ECHO cleared in its attributes while reading.
std::optional<QString> askWithoutEcho(const QString& prompt) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return std::nullopt;
    termios saved{};
    const int fd = fileno(tty);
    const bool restore = tcgetattr(fd, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH discards pending input, so anything typed ahead of the prompt is dropped.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt.toLocal8Bit().constData(), tty);
    std::fflush(tty);
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, tty) != nullptr;
    if (restore) tcsetattr(fd, TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    // End of input or a read error gives nothing rather than an empty password.
    if (!read) return std::nullopt;
    return withoutLineEnd(QString::fromLocal8Bit(line));
}

#endif

} // namespace vantrel::cli

#pragma once
// What both programs ask of the operating system before anything else.

namespace vantrel {

// A file-size limit (SIGXFSZ, `ulimit -f`) and a pipe whose reader is gone (SIGPIPE) end a process by
// default, without a word and before a half-written file can be removed. Ignored, they make the write
// fail with EFBIG or EPIPE instead, which the writer reports with the system's reason, keeping the old
// file and leaving no temporary one. Nothing on Windows, which has neither signal.
void ignoreWriteSignals();

} // namespace vantrel

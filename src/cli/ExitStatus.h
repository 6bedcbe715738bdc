#pragma once
// tavrin-cli's exit statuses, every command's in one list. The conversion's
// --help and each command's --help say which of them it gives.
namespace tavrin {

inline constexpr int kExitOk = 0;
inline constexpr int kExitStartupProblems = 1;  // settings file missing, or frames or settings to fix
inline constexpr int kExitRunFailed = 2;        // the conversion stopped on an error; nothing was replaced
inline constexpr int kExitLogNotReplaced = 3;   // splash.ani new, the log previous: nothing could undo it
inline constexpr int kExitOverBudget = 4;       // splash.ani would exceed --max-size; nothing was replaced
inline constexpr int kExitUsage = 64;           // bad command line
// The commands that read a splash.ani, after the BSD sysexits.
inline constexpr int kExitMalformed = 65;    // the file is not a well-formed splash.ani
inline constexpr int kExitCannotRead = 66;   // the file cannot be read
inline constexpr int kExitCannotWrite = 73;  // an output file or folder cannot be written
// A run stopped by SIGINT, SIGTERM or SIGHUP exits with 128 + the signal's
// number (see TemporaryRegistry.h).

}  // namespace tavrin

// The part of the terminal that signal handlers see: the saved and the raw
// settings and the bytes that give the terminal back, kept where an
// async-signal-safe handler can use them with write() and tcsetattr() alone.
//
// Job control: a stop signal gives the terminal back before the process
// stops. The terminal is taken again whenever the process finds itself in
// the foreground with the terminal not in its raw mode: in the continue
// handler, and at every check (CheckTerminal, called before each read and
// each wait), because a shell's fg sends no continue signal to a job that
// already runs in the background. While the process is in the background it
// neither reads nor writes the terminal; SIGTTIN and SIGTTOU only interrupt
// the call that raised them (they neither stop nor end the process), so code
// that hands the terminal's foreground to a child must block SIGTTOU around
// its own tcsetpgrp().
#pragma once

#include <termios.h>

#include <string>

namespace platform {

// Installs the handlers and remembers how to give the terminal back and take
// it again. wake_fd is written to (one byte) when a repaint notice is raised.
void ArmTerminalSignals(int tty_fd, const termios& saved, const termios& raw,
                        const std::string& enter_bytes, const std::string& leave_bytes,
                        int wake_fd);
// Gives the terminal back (if it is taken) and removes the handlers.
void DisarmTerminalSignals();
bool TakeTerminalNotice();
// Raw mode and our screen are in force (not while stopped or in the background).
bool TerminalTaken();
// The check before every read and wait: in the foreground, takes the terminal
// back when it is not in our modes (raising a repaint notice); in the
// background, marks it as not ours. Returns TerminalTaken() afterwards. A
// terminal lent to a child is left alone.
bool CheckTerminal();
// A job-control signal came since the last CheckTerminal: check now.
bool TerminalCheckDue();
// Ctrl+Z: sends SIGTSTP to the process group (so the terminal is given back,
// the job stops, and the terminal is taken back when it continues).
void SuspendTerminal();
// Lends the terminal to a foreground child until RetakeTerminal; a
// continue signal in between leaves it with the child.
void ReleaseTerminal();
void RetakeTerminal();
// The terminal is gone: give it back as far as possible and end as SIGHUP does.
[[noreturn]] void EndOnHangup();

}  // namespace platform

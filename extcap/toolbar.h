// SPDX-License-Identifier: BSD-3-Clause
// The boards' toolbar in Wireshark's window (View > Interface Toolbars): a
// Log button whose window shows the capture's log as it is written, and
// what a capture tells the window through its control pipes: the counts in
// the status bar, a board gone in a dialog at once (the window would show
// the program's standard error only once the whole capture has ended, and
// other boards may go on capturing).
#ifndef CAPEXTCAP_TOOLBAR_H
#define CAPEXTCAP_TOOLBAR_H

#include <string>

namespace capextcap {

class ControlPipes;

// The toolbar's title and its "control" sentences, for the listing.
extern const char* const kToolbarTitle;
std::string ToolbarSentences();

class CaptureToolbar {
public:
    // Sends nothing where the window handed over no control pipes.
    explicit CaptureToolbar(ControlPipes& pipes) : pipes_(pipes) {}

    // A line of the log into the Log window: the capture's first line
    // replaces what an earlier capture left there.
    void LogLine(const std::string& line);
    void Status(const std::string& text);
    // In a dialog; true when the window took it.
    bool Error(const std::string& text);

private:
    ControlPipes& pipes_;
    bool logStarted_ = false;
};

}  // namespace capextcap

#endif

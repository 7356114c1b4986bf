// Wireshark's stop request: SIGTERM or SIGINT, turned into a descriptor that
// becomes readable so the capture loop can wait for it beside the link.
// SIGPIPE is ignored, so a reader gone shows as EPIPE on the next write.
#ifndef CAPEXTCAP_STOP_SIGNAL_H
#define CAPEXTCAP_STOP_SIGNAL_H

namespace capextcap {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool ok() const { return readFd_ >= 0; }
    int fd() const { return readFd_; }
    bool Requested() const;

private:
    int readFd_ = -1;
};

}  // namespace capextcap

#endif

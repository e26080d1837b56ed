// Receive ring of the serial tunnel. It has 10,000 places; one always stays
// free to tell a full ring from an empty one, so it holds at most 9,999
// bytes. When full, the oldest byte makes room for the newest.
#pragma once

namespace lancab {

class TunnelRing {
public:
    static constexpr int kSize = 10000;

    void Clear() { write_ = read_ = 0; }
    bool Empty() const { return write_ == read_; }
    void Write(const char* data, int count);
    // Copies up to maximum bytes out of the ring; returns the count.
    int Read(char* out, int maximum);

private:
    char bytes_[kSize] = {};
    int write_ = 0;
    int read_ = 0;
};

}  // namespace lancab

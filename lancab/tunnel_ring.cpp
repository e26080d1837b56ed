/*
 * Moves bytes through the ring one at a time; both Write and Read can advance read_.
 */
#include "lancab/tunnel_ring.h"

namespace lancab {

void TunnelRing::Write(const char* data, int count) {
    for (int i = 0; i < count; ++i) {
        bytes_[write_] = data[i];
        write_ = (write_ + 1) % kSize;
        // With read_ at 0, a write at 9999 wraps write_ to 0, which would look empty, so read_
        // becomes 1.
        if (write_ == read_) read_ = (read_ + 1) % kSize;  // drop the oldest byte
    }
}

int TunnelRing::Read(char* out, int maximum) {
    int count = 0;
    // An empty ring or a maximum of 0 returns 0 at once, without waiting.
    while (count < maximum && read_ != write_) {
        out[count++] = bytes_[read_];
        read_ = (read_ + 1) % kSize;
    }
    return count;
}

}  // namespace lancab

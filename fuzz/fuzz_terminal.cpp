// The remote console's terminal: telnet negotiation, escape sequences of the
// cursor keys and line editing, fed with arbitrary bytes from the peer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/terminal.h"

namespace {

// A peer that sends the fuzzer's bytes, a few at a time, then closes.
class FuzzTerminal : public brelkTerminal {
  public:
    FuzzTerminal(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int readBytes(char* buffer, int length) override {
        if (pos_ >= size_ || length <= 0) return 0;
        // The first byte of every read says how many follow in it (1..8):
        // the editor must not depend on how the stream is cut.
        size_t n = 1 + (data_[pos_] & 7);
        if (n > size_t(length)) n = size_t(length);
        if (n > size_ - pos_) n = size_ - pos_;
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return int(n);
    }
    int writeBytes(const char* buffer, int length) override {
        // What is echoed must be real memory of the given length.
        for (int i = 0; i < length; i++)
            sink_ += uint8_t(buffer[i]);
        return length;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t sink_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzTerminal terminal(data, size);
    terminal.sendTelnetOptions();
    for (int lines = 0; lines < 1000 && terminal.readLine("Brelk(1)# "); lines++) {
        const char* line = terminal.getLine();
        volatile size_t length = std::strlen(line);
        (void)length;
    }
    return 0;
}

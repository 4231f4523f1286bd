#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmor::platform {

// SHA-256 over data that arrives in pieces, so that a download is hashed
// while it is received instead of in a second pass over the buffer.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view piece);
    // The digest as 64 lower-case hexadecimal digits; call once, at the end.
    [[nodiscard]] std::string hex_digest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace velmor::platform

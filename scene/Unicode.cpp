#include "scene/Unicode.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace emblem {

engine::Result<std::string> TryComposeNfc(std::string_view text) {
    // Plain ASCII is valid UTF-8 and already composed: most names and letters of a catalogue
    // are, and the start reads hundreds of them.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    utf8proc_uint8_t* composed = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &composed, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(composed, &std::free);
    if (length < 0) return engine::Error{std::string("is not valid UTF-8 (") + utf8proc_errmsg(length) + ")"};
    return std::string(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(length));
}

}   // namespace emblem

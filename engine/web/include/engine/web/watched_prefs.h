#pragma once
// A saved-preferences store that counts its commits that wrote something, so the web page
// knows when the store's file changed and must be copied to the browser's storage.
#include <cstdint>
#include <memory>

#include "engine/prefs.h"

namespace engine::web {

class WatchedPrefs final : public Prefs {
public:
    explicit WatchedPrefs(std::unique_ptr<Prefs> inner) : inner_(std::move(inner)) {}

    std::int32_t get_int(std::string_view key) const override { return inner_->get_int(key); }
    void set_int(std::string_view key, std::int32_t value) override;
    Status commit() override;

    /// How many commits have written a change so far.
    std::uint64_t changes() const { return changes_; }

private:
    std::unique_ptr<Prefs> inner_;
    bool pending_ = false;
    std::uint64_t changes_ = 0;
};

}   // namespace engine::web

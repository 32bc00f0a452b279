#include "platform/loader.h"

#include <cassert>

namespace platform {

bool valid_package_name(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    if (name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

Loader::Loader(PackageSource& source, ScreenFactory factory, CallLog& log)
    : Node("Load"), source_(source), factory_(std::move(factory)), log_(log) {}

Loader::~Loader() {
    *self_ = nullptr;
    screen_.reset();
}

void Loader::load(const std::string& package_name) {
    log_.record("load:" + package_name);
    const uint64_t generation = ++*generation_;
    requested_ = package_name;
    pending_ = true;
    std::weak_ptr<Loader*> weak = self_;
    std::weak_ptr<const std::atomic<uint64_t>> current = generation_;
    source_.start(
        package_name,
        [weak, generation](LoadResult result) {
            if (auto self = weak.lock(); self && *self)
                (*self)->complete(generation, std::move(result));
        },
        [current, generation] {
            auto now = current.lock();  // gone with the loader
            return now && *now == generation;
        });
}

void Loader::unload() {
    log_.record("unload");
    ++*generation_;  // any completion still on its way is now stale
    pending_ = false;
    // The screen goes first: its handlers and subscriptions end before its nodes do.
    screen_.reset();
    if (content_) {
        remove_child(*content_);
        content_.reset();
    }
    info_ = {};
}

void Loader::attach_to(Node& holder) {
    log_.record("attach");
    if (parent()) parent()->remove_child(*this);
    holder.add_child(shared_from_this());
}

void Loader::detach() {
    log_.record("detach");
    if (parent()) parent()->remove_child(*this);
}

void Loader::complete(uint64_t generation, LoadResult result) {
    if (generation != *generation_) return;  // superseded by a later load or an unload
    pending_ = false;
    const std::string name = requested_;
    std::string why = result.error;
    if (result.ok() && factory_.check) {
        auto problems = factory_.check(*result.root, result.info);
        if (!problems.empty()) why = problems.front();
    }
    if (!result.ok() || !why.empty()) {
        log_.record("load-failed:" + name);
        if (on_failure_) on_failure_(name, why.empty() ? "unreadable package" : why);
        return;
    }
    // A previous package may still be shown if the caller never unloaded it: replace it.
    screen_.reset();
    if (content_) remove_child(*content_);
    content_ = result.root;
    info_ = result.info;
    add_child(content_);
    log_.record("loaded:" + name);
    if (factory_.create) screen_ = factory_.create(*content_, info_);
}

}  // namespace platform

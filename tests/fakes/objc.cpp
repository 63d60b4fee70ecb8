// A stand-in Objective-C runtime: classes and selectors by name, autorelease
// pools that check their order, and objc_msgSend answering the general
// pasteboard's messages from a script. objc_msgSend is declared with the
// widest signature the probe uses; the narrower calls leave the index unread.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/mac_probe_script.h"

namespace {

// Answers the Objective-C runtime calls a pasteboard probe makes, from one script held in
// file-wide state. Loading a script replaces the answers and clears the counters; messages then
// lead from the class tag to the board tag, the types tag and the item tags, the receiver's
// address telling which object is asked. The getters report what the caller did. Every entry point
// takes the mutex, which isn't recursive, so none of them may call another.
std::mutex mutex;
std::map<std::string, std::string> selectors;  // values' addresses are the selectors
int class_tag, board_tag, types_tag;
// A tag's offset within the array is the item's index; the bytes themselves carry nothing.
char item_tags[512];

bool class_missing = false, board_missing = false, types_missing = false;
std::vector<long> change_counts;
std::size_t change_reads = 0;
std::vector<std::string> types;
std::vector<bool> null_items;
std::vector<long> lengths;
long count_override = -1;

std::vector<std::uintptr_t> pools;
std::uintptr_t next_pool = 1;
int pushed = 0, popped = 0, pool_errors = 0, items_read = 0;

void* number(long value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

}  // namespace

extern "C" {

void corvane_fake_objc_script(const FakePasteboardScript* s) {
    const std::lock_guard lock(mutex);
    class_missing = s->class_missing != 0;
    board_missing = s->board_missing != 0;
    types_missing = s->types_missing != 0;
    change_counts.assign(s->change_counts, s->change_counts + s->change_count_count);
    change_reads = 0;
    types.clear();
    null_items.clear();
    for (std::uint32_t i = 0; i < s->type_count; ++i) {
        // A null entry still takes a slot in both vectors, so an index means the same item in
        // each.
        null_items.push_back(s->types[i] == nullptr);
        types.emplace_back(s->types[i] != nullptr ? s->types[i] : "");
    }
    lengths.clear();
    if (s->lengths != nullptr) lengths.assign(s->lengths, s->lengths + s->type_count);
    count_override = s->count_override;
    // next_pool is left running, so a pool token from an earlier script can't match a later push.
    pushed = popped = pool_errors = items_read = 0;
    pools.clear();
}

int corvane_fake_objc_pools_pushed(void) {
    const std::lock_guard lock(mutex);
    return pushed;
}
int corvane_fake_objc_pools_popped(void) {
    const std::lock_guard lock(mutex);
    return popped;
}
int corvane_fake_objc_pool_errors(void) {
    const std::lock_guard lock(mutex);
    return pool_errors;
}
int corvane_fake_objc_items_read(void) {
    const std::lock_guard lock(mutex);
    return items_read;
}

void* objc_getClass(const char* name) {
    const std::lock_guard lock(mutex);
    return std::strcmp(name, "NSPasteboard") == 0 && !class_missing ? &class_tag : nullptr;
}

void* sel_registerName(const char* name) {
    const std::lock_guard lock(mutex);
    // emplace leaves an existing entry alone and map nodes never move, so one name keeps one
    // address. objc_msgSend casts that address back to a string, so a selector must come from
    // here.
    return &selectors.emplace(name, name).first->second;
}

void* objc_autoreleasePoolPush(void) {
    const std::lock_guard lock(mutex);
    ++pushed;
    pools.push_back(next_pool);
    return reinterpret_cast<void*>(next_pool++);
}

void objc_autoreleasePoolPop(void* pool) {
    const std::lock_guard lock(mutex);
    // Only the innermost pool may be popped, and a wrong pop leaves the stack alone: after pushes
    // 1 and 2, popping 1 counts an error, then popping 2 and 1 succeeds.
    if (pools.empty() || pools.back() != reinterpret_cast<std::uintptr_t>(pool)) {
        ++pool_errors;
        return;
    }
    pools.pop_back();
    ++popped;
}

void* objc_msgSend(void* receiver, void* selector, unsigned long index) {
    const std::lock_guard lock(mutex);
    const std::string& name = *static_cast<const std::string*>(selector);
    if (receiver == &class_tag && name == "generalPasteboard") return board_missing ? nullptr : &board_tag;
    if (receiver == &board_tag && name == "changeCount") {
        if (change_counts.empty()) return number(0);
        // The last count repeats once the list runs out: {5, 6} answers 5, 6, 6.
        const std::size_t at = std::min(change_reads++, change_counts.size() - 1);
        return number(change_counts[at]);
    }
    if (receiver == &board_tag && name == "types") return types_missing ? nullptr : &types_tag;
    if (receiver == &types_tag && name == "count") {
        return number(count_override != -1 ? count_override : static_cast<long>(types.size()));
    }
    if (receiver == &types_tag && name == "objectAtIndex:") {
        // Counted before the bounds check, so reads answered with null count too.
        ++items_read;
        if (index >= types.size() || index >= sizeof item_tags || null_items[index]) return nullptr;
        return &item_tags[index];
    }
    const char* item = static_cast<const char*>(receiver);
    if (item >= item_tags && item < item_tags + sizeof item_tags) {
        const std::size_t at = static_cast<std::size_t>(item - item_tags);
        // A scripted length wins over the text's real size, so the two may disagree.
        if (name == "length") return number(lengths.empty() ? static_cast<long>(types[at].size()) : lengths[at]);
        if (name == "UTF8String") return const_cast<char*>(types[at].c_str());
    }
    return nullptr;  // messages to nil, and messages nothing answers
}

}  // extern "C"

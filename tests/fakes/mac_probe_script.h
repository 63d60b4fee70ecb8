// The scripted answers of the stand-in libproc and libSystem libraries
// (fakes/libproc.cpp, fakes/libsystem.cpp), shared with the tests.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct FakeProcess {
    std::int32_t pid;
    const char* name;
    std::int32_t error;            // errno of a failing proc_name; 0 for success
    std::int32_t length_override;  // proc_name's answer instead of the name's length; 0 for none
};

struct FakeProcessScript {
    const FakeProcess* processes;
    std::uint32_t count;
    std::int32_t reported_count;  // proc_listallpids without a buffer
    std::uint32_t full_calls;     // the first calls with a buffer fill it completely
    const std::int32_t* listed;   // identifiers listed instead of the processes' own; null for none
    std::uint32_t listed_count;
};

void corvane_fake_proc_script(const FakeProcessScript* script);
// The byte sizes proc_listallpids was called with, in order; returns how many.
std::uint32_t corvane_fake_proc_sizes(std::int32_t* sizes, std::uint32_t capacity);

// Gives `path` a screen-capture attribute of `size` bytes; `reported` is
// the size getxattr reports without a buffer (negative: the true size).
void corvane_fake_xattr_set(const char* path, const char* bytes, std::size_t size, std::int64_t reported);
void corvane_fake_xattr_clear(void);
// The options and attribute name of the last getxattr call.
std::int32_t corvane_fake_xattr_last_options(void);
const char* corvane_fake_xattr_last_name(void);
}

extern "C" {

// The general pasteboard of the stand-in Objective-C runtime (fakes/objc.cpp).
struct FakePasteboardScript {
    int class_missing;             // objc_getClass("NSPasteboard") answers null
    int board_missing;             // generalPasteboard answers null
    const long* change_counts;     // successive changeCount answers; the last one repeats
    std::uint32_t change_count_count;
    const char* const* types;      // the type identifiers; a null entry is a null item
    std::uint32_t type_count;
    long count_override;           // count answers this instead, when not -1
    const long* lengths;           // length answers per item instead of the text's, or null
    int types_missing;             // types answers null
};

void corvane_fake_objc_script(const FakePasteboardScript* script);
// Pools pushed, pools popped in order, and pops that were out of order.
int corvane_fake_objc_pools_pushed(void);
int corvane_fake_objc_pools_popped(void);
int corvane_fake_objc_pool_errors(void);
// objectAtIndex: messages received.
int corvane_fake_objc_items_read(void);
}

// The Windows collector's plain code on recorded data: the WMI script output
// (tests/fixtures/collectors/windows), the instance key of one monitor in its
// three forms, the user32 records as the system fills them, the registry walk
// over an in-memory registry, and the merge of the three sources.
#include "collectors/windows.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "collectors/windows_library.h"
#include "edid.h"
#include "models.h"
#include "platform/system.h"
#include "support/edid_corpus.h"
#include "support/paths.h"
#include "util/errors.h"

namespace corvane {
namespace {

std::string fixture(const std::string& name) {
    return test::read_file_text(test::source_dir() / "tests/fixtures/collectors/windows" / name);
}

// Keeps the hex digits of a corpus file and lowers their case, so line breaks and spaces drop out
// and the result compares directly with edid_hex. The file must hold nothing but digits and
// separators: a letter from a to f in any other text would be taken as a digit too.
std::string corpus_hex(const std::string& name) {
    std::string hex;
    for (const char c : test::read_file_text(test::edid_corpus_dir() / name)) {
        // The cast matters because isxdigit is undefined for a negative char, which a byte above
        // 0x7f can be. tolower needs no cast, since by then c is known to be a hex digit.
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) hex += static_cast<char>(std::tolower(c));
    }
    return hex;
}

// One monitor's three spellings, and the key they share.
constexpr const char* LEN_WMI = "DISPLAY\\LEN1144\\5&1a2b3c4&0&UID256_0";
constexpr const char* LEN_INTERFACE = "\\\\?\\DISPLAY#LEN1144#5&1a2b3c4&0&UID256#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
// The registry form has neither the prefix nor the _0 that WMI adds, so only its case changes on
// the way to the key.
constexpr const char* LEN_REGISTRY = "DISPLAY\\LEN1144\\5&1a2b3c4&0&UID256";
constexpr const char* LEN_KEY = "display\\len1144\\5&1a2b3c4&0&uid256";
constexpr const char* LG_KEY = "display\\gsm5bd3\\5&1a2b3c4&0&uid257";
constexpr const char* ACI_KEY = "display\\aci19e9\\5&1a2b3c4&0&uid258";

// ---------------------------------------------------------------------------
// Instance key

TEST(WindowsInstance, OneMonitorsThreeFormsGiveOneKey) {
    struct Case {
        const char* value;
        const char* key;
    };
    const Case cases[] = {
        {LEN_WMI, LEN_KEY},
        {LEN_INTERFACE, LEN_KEY},
        {LEN_REGISTRY, LEN_KEY},
        {" \t DISPLAY\\LEN1144\\5&1a2b3c4&0&UID256_12\r\n", LEN_KEY},  // white space at both ends
        {"DISPLAY\\A\\B_1_2", "display\\a\\b_1"},                       // only one suffix run
        {"DISPLAY\\A\\B_", "display\\a\\b_"},                           // no digits, no suffix
        {"DISPLAY\\A\\B_x0", "display\\a\\b_x0"},
        {"_0", ""},
        {"\\\\?\\DISPLAY#ABC", "display\\abc"},                         // fewer than three parts
        {"\\\\?\\DISPLAY#ABC#1&2_0#{guid}#extra", "display\\abc\\1&2"},  // suffix after the join
        {"\\\\.\\DISPLAY1", "\\\\.\\display1"},                          // not the interface prefix
        {"DISPLAY\\ÄBC\\1", "display\\äbc\\1"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_instance(c.value), c.key) << c.value;
    // A value that is not text is keyed by its value text.
    EXPECT_EQ(normalize_instance(Json(nullptr)), "none");
    // A number is keyed by its digits instead of being refused, while the text value in the next
    // check goes through the same steps as a plain string.
    EXPECT_EQ(normalize_instance(Json(12)), "12");
    EXPECT_EQ(normalize_instance(Json(LEN_WMI)), LEN_KEY);
}

// ---------------------------------------------------------------------------
// WMI script and its output

TEST(WindowsWmi, ScriptSurvivesCommandLineQuoting) {
    // The script is one argument of a Windows command line: a double quote or
    // NUL in it would be mangled or cut.
    EXPECT_EQ(WMI_SCRIPT.find('"'), std::string_view::npos);
    EXPECT_EQ(WMI_SCRIPT.find('\0'), std::string_view::npos);
    // These parts are pinned because other code relies on what they yield. The error format, for
    // example, filled with block 2 and code 1 gives "EDID block 2 returned error 1", the issue
    // text the recorded fixture carries.
    for (const char* part : {"WmiMonitorDescriptorMethods", "WmiGetMonitorRawEEdidV1Block", "WmiMonitorID",
                             "EDID block {0} returned error {1}", "-Compress -Depth 5"}) {
        EXPECT_NE(WMI_SCRIPT.find(part), std::string_view::npos) << part;
    }
}

// The fixture's rows cover three outcomes of a read: a full EDID with no issue, an EDID with an
// issue beside it, and no EDID at all. The merge tests build on the same three rows.
TEST(WindowsWmi, ReadsAnArrayAsItIs) {
    const Json rows = parse_wmi(fixture("wmi-three-monitors.json"));
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 3u);
    // Windows PowerShell writes "&" as \u0026; the reader restores it.
    EXPECT_EQ(rows[0]["instance"], LEN_WMI);
    // The hex must come through whole and in lower case, since corpus_hex lowers its side and the
    // comparison is exact.
    EXPECT_EQ(rows[0]["edid_hex"], corpus_hex("A_LEN1144_823B847C2D4E.hex"));
    EXPECT_TRUE(rows[0]["issue"].is_null());
    EXPECT_EQ(rows[1]["issue"], "EDID block 2 returned error 1");
    EXPECT_TRUE(rows[2]["edid_hex"].is_null());
    // An empty array stays at zero rows. Wrapping it like a single value would make one bogus row
    // out of "no monitors".
    EXPECT_TRUE(parse_wmi("[]").empty());
}

TEST(WindowsWmi, ReadsAnyOtherValueAsOneRowAfterByteOrderMarks) {
    const std::string object = fixture("wmi-one-object.json");
    const std::string bom = "\xef\xbb\xbf";
    // The marks are stripped repeatedly, not once: three in a row must still leave the object
    // readable.
    for (const std::string& text : {object, bom + object, bom + bom + bom + object}) {
        const Json rows = parse_wmi(text);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["instance"], "DISPLAY\\AOC1920\\4&2f0d6c7&0&UID4352_0");
        EXPECT_EQ(rows[0]["edid_hex"], corpus_hex("A_AOC1920_C3D142F0F3CD.hex"));
    }
    // A scalar is wrapped as well, with no check here that a row is an object. That check comes
    // later in the collection, where a row such as 5 ends the WMI part with an error.
    const Json scalar = parse_wmi(bom + "\"text\"");
    ASSERT_EQ(scalar.size(), 1u);
    EXPECT_EQ(scalar[0], "text");
}

TEST(WindowsWmi, RefusesTextThatIsNotJson) {
    const std::string bom = "\xef\xbb\xbf";
    // Byte-order marks are skipped only in front of the text: one inside the array or after it
    // makes the text invalid. Empty text is an error too, not an empty list, so a child that wrote
    // nothing cannot pass for a system without monitors. The last text is an array that was cut
    // off before its closing bracket.
    for (const std::string& text : {std::string(), std::string("not json"), "[" + bom + "]", "[{}] " + bom,
                                    std::string("[{\"instance\": \"a\"}")}) {
        EXPECT_THROW(parse_wmi(text), ValueError) << text;
    }
}

// ---------------------------------------------------------------------------
// user32 records

std::u16string u16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

template <std::size_t N>
void put(char16_t (&field)[N], const std::u16string& text) {
    // Clearing the whole field first gives a shorter text its terminating NUL and removes what an
    // earlier call left in the record.
    std::fill(std::begin(field), std::end(field), u'\0');
    // At most N units are copied, so a text of N units or more fills the field and leaves no NUL,
    // as a full record field may look.
    std::copy_n(text.begin(), std::min(text.size(), N), field);
}

// Filled by position in the tests: interface path, device string, flags. Leaving the third out
// gives an active monitor, and an explicit 0 gives one that is connected to the adapter but not in
// use.
struct FakeMonitor {
    std::u16string interface_path;
    std::u16string device_string;
    std::uint32_t flags = MONITOR_ACTIVE_FLAG;
};

// Also filled by position, so a new field belongs at the end or every list below shifts. An empty
// mode makes the settings call fail for this adapter while its monitors can still be listed.
struct FakeAdapter {
    std::u16string name;
    std::u16string device_string;
    std::uint32_t flags = ADAPTER_ATTACHED_FLAG;
    std::optional<DevModeW> mode;
    std::vector<FakeMonitor> monitors;
};

DevModeW mode_of(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, std::uint32_t hz,
                 std::uint32_t orientation = 0) {
    // Value-initialised, so the members not set below are zero, dmSize among them. The fake
    // settings call therefore keeps the caller's dmSize when it copies this record.
    DevModeW mode{};
    mode.dmPosition = {x, y};
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmDisplayFrequency = hz;
    // Counted in quarter turns from 0 to 3; the collector is expected to report 0, 90, 180 and 270
    // degrees.
    mode.dmDisplayOrientation = orientation;
    mode.dmBitsPerPel = 32;
    return mode;
}

// user32 as the system answers: records filled only when their size field is
// right, monitors enumerated below an adapter's device name.
struct FakeUser32 {
    std::vector<FakeAdapter> adapters;
    int remote = 0;
    // One line for each monitor query, including the one that ends an adapter's list, so that
    // tests can tell which adapters were asked and how often.
    std::vector<std::string> calls;

    // Gives null for an unknown name. The device must be a non-null, NUL-terminated string,
    // because the comparison reads up to its NUL; the enumeration call below sorts out the null
    // device before it gets here.
    const FakeAdapter* adapter_named(const char16_t* device) const {
        for (const FakeAdapter& adapter : adapters) {
            if (adapter.name == device) return &adapter;
        }
        return nullptr;
    }

    // The three functions hold a pointer to this object, so the table must not outlive it and the
    // object must not be moved or copied elsewhere while the table is in use. Changes to adapters
    // or remote made after this call are still seen, as nothing is copied into the table.
    User32Display calls_table() {
        User32Display user32;
        user32.enum_display_devices = [this](const char16_t* device, std::uint32_t index, DisplayDeviceW* record,
                                             std::uint32_t flags) {
            // A caller that forgets to set cb gets 0, which reads as the end of the list, so the
            // layout tests would find no entries at all.
            if (record->cb != sizeof(DisplayDeviceW)) return 0;
            // One function serves two lists, as in user32: a null device asks for the adapters,
            // and an adapter's name asks for the monitors below it.
            if (device == nullptr) {
                if (flags != 0 || index >= adapters.size()) return 0;
                const FakeAdapter& adapter = adapters[index];
                put(record->DeviceName, adapter.name);
                put(record->DeviceString, adapter.device_string);
                record->StateFlags = adapter.flags;
                return 1;
            }
            const FakeAdapter* adapter = adapter_named(device);
            // Recorded before the bounds check, so the query that finds no further monitor counts
            // as well: an adapter with two monitors adds three lines.
            calls.push_back("monitors of " + std::string(adapter == nullptr ? "?" : "adapter"));
            // Requires the interface-name flag, since DeviceID is filled with the interface path
            // below. A caller that leaves the flag out sees no monitors instead of identifiers in
            // another form.
            if (adapter == nullptr || flags != INTERFACE_NAME_FLAG || index >= adapter->monitors.size()) {
                return 0;
            }
            const FakeMonitor& monitor = adapter->monitors[index];
            // A single digit is appended, so the names are meaningful for indexes 0 to 9, far more
            // than the lists used here.
            put(record->DeviceName, adapter->name + u"\\Monitor" + static_cast<char16_t>(u'0' + index));
            put(record->DeviceString, monitor.device_string);
            put(record->DeviceID, monitor.interface_path);
            record->StateFlags = monitor.flags;
            return 1;
        };
        user32.enum_display_settings = [this](const char16_t* device, std::uint32_t mode, DevModeW* record) {
            const FakeAdapter* adapter = adapter_named(device);
            // Four reasons to fail: an unknown adapter, a mode other than the current one, a wrong
            // record size, and an adapter without a mode. The size test makes the collector set
            // dmSize before the call.
            if (adapter == nullptr || mode != CURRENT_SETTINGS_MODE || record->dmSize != sizeof(DevModeW) ||
                !adapter->mode) {
                return 0;
            }
            // The stored mode has dmSize 0, and the assignment overwrites the whole record, so the
            // caller's value is saved and put back.
            const std::uint16_t size = record->dmSize;
            *record = *adapter->mode;
            record->dmSize = size;
            return 1;
        };
        // Any other metric answers 0, so asking for the wrong index would show up as a missing
        // remote session in the tests that set remote.
        user32.get_system_metrics = [this](int index) { return index == REMOTE_SESSION_METRIC ? remote : 0; };
        return user32;
    }
};

// A desk: a primary adapter with one active and one inactive monitor, a
// rotated adapter left of it whose monitor has no interface path nor device
// string, an adapter not on the desktop, and one whose mode cannot be read.
FakeUser32 desk() {
    FakeUser32 user32;
    // The first monitor has no flags given and so is active; the second has 0 and must not appear.
    // The merge tests later change this second monitor through its position, so the order here
    // matters to them.
    user32.adapters.push_back(
        {u"\\\\.\\DISPLAY1", u"NVIDIA GeForce RTX 3060",
         ADAPTER_ATTACHED_FLAG | ADAPTER_PRIMARY_FLAG, mode_of(0, 0, 2560, 1440, 60),
         {{u16(LEN_INTERFACE), u"Generic PnP Monitor"},
          {u"\\\\?\\DISPLAY#GSM5BD3#5&1a2b3c4&0&UID999#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}", u"Asleep", 0}}});
    user32.adapters.push_back({u"\\\\.\\DISPLAY2", u"Intel(R) UHD Graphics 770", ADAPTER_ATTACHED_FLAG,
                               mode_of(-1080, -200, 1080, 1920, 1, 3), {{u"", u""}}});
    // This adapter has a readable mode and an active monitor, so the missing attached flag is the
    // one thing that can keep it out.
    user32.adapters.push_back({u"\\\\.\\DISPLAY3", u"Detached", 0, mode_of(0, 0, 800, 600, 60),
                               {{u"\\\\?\\DISPLAY#XXX0001#1#{c}", u"Unseen"}}});
    // The reverse of the adapter above: attached and with an active monitor, but with no mode, so
    // only the failed settings call can exclude it.
    user32.adapters.push_back({u"\\\\.\\DISPLAY4", u"No mode", ADAPTER_ATTACHED_FLAG, std::nullopt,
                               {{u"\\\\?\\DISPLAY#XXX0002#1#{c}", u"Unseen"}}});
    return user32;
}

Json layout_of(const char* name, bool primary, Json bounds, Json settings, const char* adapter,
               const std::string& interface_path) {
    // Builds a complete entry, and the tests compare it with ==, so a field that is added, dropped
    // or renamed in the collector's entry fails them, not just a changed value.
    return {{"name", name},
            {"primary", primary},
            {"bounds", std::move(bounds)},
            {"settings", std::move(settings)},
            {"metadata", {{"adapter", adapter}, {"device_interface", interface_path}, {"dpi_note", DPI_NOTE}}}};
}

TEST(WindowsUser32, ReadsActiveMonitorsWithTheirAdaptersMode) {
    FakeUser32 user32 = desk();
    const User32Layouts layouts = user32_layouts(user32.calls_table());
    // Of the five monitors on the desk two remain: one is asleep, one belongs to the detached
    // adapter and one to the adapter without a mode.
    ASSERT_EQ(layouts.entries.size(), 2u);
    EXPECT_EQ(layouts.entries[0].key, LEN_KEY);
    EXPECT_EQ(layouts.entries[0].entry,
              layout_of("Generic PnP Monitor", true, {{"x", 0}, {"y", 0}, {"width", 2560}, {"height", 1440}},
                        {{"width", 2560}, {"height", 1440}, {"refresh_hz", 60}, {"rotation", 0}}, "\\\\.\\DISPLAY1",
                        LEN_INTERFACE));
    // No interface path: keyed by the adapter; no device string: the adapter's.
    // Refresh 1 is no refresh; orientation 3 is 270 degrees; negative positions.
    EXPECT_EQ(layouts.entries[1].key, "\\\\.\\display2");
    EXPECT_EQ(layouts.entries[1].entry,
              layout_of("Intel(R) UHD Graphics 770", false,
                        {{"x", -1080}, {"y", -200}, {"width", 1080}, {"height", 1920}},
                        {{"width", 1080}, {"height", 1920}, {"refresh_hz", nullptr}, {"rotation", 270}},
                        "\\\\.\\DISPLAY2", ""));
    EXPECT_FALSE(layouts.remote_session);
    // The detached adapter's and the mode-less adapter's monitors are never asked for.
    EXPECT_EQ(user32.calls.size(), 3u + 2u) << "DISPLAY1: 2 monitors and the end; DISPLAY2: 1 and the end";
}

TEST(WindowsUser32, RefreshRotationAndRemoteSessionValues) {
    struct Case {
        std::uint32_t hz, orientation;
        Json refresh;
        int rotation;
    };
    // Refresh values 0 and 1 both become null, since user32 uses them for the hardware's default
    // rate, and 2 is the first value taken as a real rate. Orientation is multiplied by 90, so 3
    // gives 270.
    const Case cases[] = {{0, 0, nullptr, 0}, {1, 1, nullptr, 90}, {2, 2, 2, 180}, {144, 3, 144, 270}};
    for (const Case& c : cases) {
        FakeUser32 user32;
        // Neither 0 nor 1, because any non-zero metric means a remote session; comparing with 1
        // would fail here.
        user32.remote = 7;
        user32.adapters.push_back({u"\\\\.\\DISPLAY1", u"A", ADAPTER_ATTACHED_FLAG,
                                   mode_of(0, 0, 640, 480, c.hz, c.orientation), {{u"\\\\?\\DISPLAY#M#1#{c}", u"M"}}});
        const User32Layouts layouts = user32_layouts(user32.calls_table());
        ASSERT_EQ(layouts.entries.size(), 1u);
        const Json& settings = layouts.entries[0].entry["settings"];
        EXPECT_EQ(settings["refresh_hz"], c.refresh) << c.hz;
        EXPECT_EQ(settings["rotation"], c.rotation) << c.orientation;
        EXPECT_TRUE(layouts.remote_session);
    }
}

// Entries arrive as First, Other, Second. Second has the key of First, so it takes place 0 and
// Other stays at place 1. Order is thus set by when a key was first seen, content by when it was
// last seen.
TEST(WindowsUser32, ALaterMonitorWithTheSameKeyReplacesTheEarlierInItsPlace) {
    FakeUser32 user32;
    user32.adapters.push_back({u"\\\\.\\DISPLAY1", u"A", ADAPTER_ATTACHED_FLAG,
                               mode_of(0, 0, 1920, 1080, 60),
                               {{u16(LEN_INTERFACE), u"First"}, {u"\\\\?\\DISPLAY#OTHER#1#{c}", u"Other"}}});
    user32.adapters.push_back({u"\\\\.\\DISPLAY2", u"B", ADAPTER_ATTACHED_FLAG,
                               mode_of(1920, 0, 1280, 1024, 75), {{u16(LEN_INTERFACE), u"Second"}}});
    const User32Layouts layouts = user32_layouts(user32.calls_table());
    ASSERT_EQ(layouts.entries.size(), 2u);
    EXPECT_EQ(layouts.entries[0].key, LEN_KEY);
    EXPECT_EQ(layouts.entries[0].entry["name"], "Second");
    // The position comes from the second adapter, so the whole entry was replaced and not merely
    // its name.
    EXPECT_EQ(layouts.entries[0].entry["bounds"]["x"], 1920);
    EXPECT_EQ(layouts.entries[1].entry["name"], "Other");
}

TEST(WindowsUser32, EnumerationIsBoundedAndTextFieldsStayInTheirRecords) {
    // A system that never says "no more": 128 adapters, 128 monitors each at
    // most. Every text field is full, with no terminating NUL.
    int adapter_calls = 0;
    // Keyed by the device name exactly as the collector hands it back, so a name that ran past its
    // field would show up as a longer key.
    std::map<std::u16string, int> monitor_calls;
    User32Display user32;
    user32.enum_display_devices = [&](const char16_t* device, std::uint32_t index, DisplayDeviceW* record,
                                      std::uint32_t) {
        if (device == nullptr) {
            ++adapter_calls;
            std::fill(std::begin(record->DeviceName), std::end(record->DeviceName), u'A');
            record->StateFlags = ADAPTER_ATTACHED_FLAG;
        } else {
            ++monitor_calls[device];
            std::fill(std::begin(record->DeviceID), std::end(record->DeviceID), u'M');
            // The index is written units first into the first three characters, so 127 starts with
            // "721". That gives 128 different identifiers for indexes 0 to 127, and none of them
            // replaces another within one adapter.
            record->DeviceID[0] = static_cast<char16_t>(u'0' + index % 10);
            record->DeviceID[1] = static_cast<char16_t>(u'0' + index / 10 % 10);
            record->DeviceID[2] = static_cast<char16_t>(u'0' + index / 100);
            std::fill(std::begin(record->DeviceString), std::end(record->DeviceString), u'S');
            record->StateFlags = MONITOR_ACTIVE_FLAG;
        }
        return 1;
    };
    user32.enum_display_settings = [](const char16_t*, std::uint32_t, DevModeW* record) {
        // A mode is reported for every adapter so that none is skipped for lack of one, which
        // would hide its monitor queries from the count.
        record->dmPelsWidth = 1;
        return 1;
    };
    user32.get_system_metrics = [](int) { return 0; };
    const User32Layouts layouts = user32_layouts(user32);
    EXPECT_EQ(adapter_calls, 128);
    // The adapter name handed back is cut to its record (31 units and a NUL).
    ASSERT_EQ(monitor_calls.size(), 1u);
    // The field has 32 units and all are A. The collector passes the name on with its last unit
    // used for the NUL, so 31 remain; a name without that NUL would be read on into the next
    // field.
    EXPECT_EQ(monitor_calls.begin()->first, std::u16string(31, u'A'));
    // 128 adapters with 128 queries each make 16384. All of them fall under one map key because
    // each adapter reports the same name.
    EXPECT_EQ(monitor_calls.begin()->second, 128 * 128);
    // Every adapter lists the same 128 keys; the last adapter's entries win.
    ASSERT_EQ(layouts.entries.size(), 128u);
    // The full 128 units are used and nothing from the field behind them: an unbounded read would
    // give a longer text.
    EXPECT_EQ(layouts.entries[0].entry["name"], std::string(128, 'S'));
    EXPECT_EQ(layouts.entries[0].key.size(), 128u);
}

// ---------------------------------------------------------------------------
// Registry

// An in-memory registry: keys by full path below HKLM, values by key, and
// open handles counted so a leak shows.
class FakeRegistry final : public RegistryView {
public:
    // The bytes and type of one value. The type is kept because the walk must accept raw binary
    // alone and skip text stored under the same name.
    struct Stored {
        std::uint32_t type;
        std::string data;
    };
    // A key exists when its full path is an entry here, even with no children, and open goes by
    // that. Use add_key to add one, so that the parent's list and the child's entry stay in step.
    std::map<std::u16string, std::vector<std::u16string>> subkeys;  // path -> child names in order
    std::map<std::u16string, std::map<std::u16string, Stored>> values;
    std::map<std::u16string, long> refuse_open;  // path -> error code
    std::map<std::u16string, std::uint64_t> written;  // path -> last write time
    std::set<Key> open_keys;

    // A key and every key above it.
    void add_key(const std::u16string& path) {
        // Ends the recursion at a key that is already there, and keeps its name from being listed
        // twice below its parent.
        if (subkeys.count(path) != 0) return;
        // Naming the entry is enough to create it, with an empty list of children.
        subkeys[path];
        const std::size_t cut = path.rfind(u'\\');
        if (cut == std::u16string::npos) return;
        const std::u16string parent = path.substr(0, cut);
        // The parent must exist before the child's name is added to its list. For "A\B\C" this
        // goes up to "A", which has no backslash and ends the climb, and then adds "B" below "A"
        // and "C" below "A\B". Siblings keep the order in which they were added, which is the
        // order the walk sees.
        add_key(parent);
        subkeys[parent].push_back(path.substr(cut + 1));
    }

    Key open(Key parent, std::u16string_view path) override {
        // A path below the machine root is taken as it is; below any other handle it is joined to
        // the path that handle was opened with. An unknown handle makes at() throw, so a made-up
        // one cannot pass unnoticed.
        const std::u16string full = parent == REGISTRY_LOCAL_MACHINE ? std::u16string(path)
                                                                     : paths_.at(parent) + u"\\" + std::u16string(path);
        // Checked before existence, so a refused key reports its own code rather than "not found",
        // which the walk treats as an ordinary gap.
        if (const auto refused = refuse_open.find(full); refused != refuse_open.end()) {
            throw RegistryError(refused->second, "refused");
        }
        if (subkeys.count(full) == 0) throw RegistryError(REGISTRY_NOT_FOUND, "The system cannot find the file specified.");
        // Numbers only go up, so a handle is not given out twice and closing one cannot hide
        // another that is still open.
        const Key key = next_++;
        paths_[key] = full;
        open_keys.insert(key);
        return key;
    }
    // The path remains known after closing; open_keys alone says which handles are still held, and
    // a test finds it empty when each open had its close.
    void close(Key key) noexcept override { open_keys.erase(key); }
    std::uint32_t subkey_count(Key key) override { return static_cast<std::uint32_t>(subkeys.at(paths_.at(key)).size()); }
    std::optional<std::u16string> subkey_name(Key key, std::uint32_t index) override {
        const auto& names = subkeys.at(paths_.at(key));
        // An index past the end gives no name rather than an error, which is how an enumeration
        // ends.
        if (index >= names.size()) return std::nullopt;
        return names[index];
    }
    std::optional<std::uint64_t> last_written(Key key) override {
        const auto found = written.find(paths_.at(key));
        if (found == written.end()) return std::nullopt;
        return found->second;
    }
    // Data longer than the limit is reported through the oversize flag and not handed over; data
    // of exactly the limit passes. A value that does not exist throws "not found", also for a key
    // that holds no values at all.
    Value value(Key key, std::u16string_view name, std::size_t limit) override {
        const auto& stored = values[paths_.at(key)];
        const auto found = stored.find(std::u16string(name));
        if (found == stored.end()) throw RegistryError(REGISTRY_NOT_FOUND, "The system cannot find the file specified.");
        Value value;
        value.type = found->second.type;
        if (found->second.data.size() > limit) {
            value.oversize = true;
        } else {
            value.data = found->second.data;
        }
        return value;
    }

private:
    Key next_ = 0x1000;
    std::map<Key, std::u16string> paths_;
};

const std::u16string ROOT(DISPLAY_ENUM_KEY);

std::string bytes_of_hex(const std::string& hex) {
    std::string bytes;
    // Reads two digits for each byte, so "00ff" becomes two bytes. A single digit left at the end
    // is ignored, because the loop needs a full pair.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

void add_edid(FakeRegistry& registry, const std::u16string& instance_path, std::string bytes,
              std::uint32_t type = REG_BINARY_TYPE) {
    // The EDID sits one level below the instance, in its Device Parameters key. For "TXT0001\1"
    // that is the display root, then "TXT0001\1\Device Parameters", and add_key creates the levels
    // in between.
    const std::u16string parameters = ROOT + u"\\" + instance_path + u"\\Device Parameters";
    registry.add_key(parameters);
    registry.values[parameters][u"EDID"] = {type, std::move(bytes)};
}

// The cached profiles of the desk used by the merge tests, and of instances
// the walk must pass over.
FakeRegistry cached_profiles() {
    // Eight instances, of which three hold a usable EDID: LEN, ACI and AOC. Each of the others
    // fails for a different reason, so a test that finds more than three entries points at the
    // rule that was lost.
    FakeRegistry registry;
    registry.add_key(ROOT);
    // An older driver cached the base block of the LEN monitor only.
    add_edid(registry, u"LEN1144\\5&1a2b3c4&0&UID256", bytes_of_hex(corpus_hex("A_LEN1144_823B847C2D4E.hex").substr(0, 256)));
    registry.add_key(ROOT + u"\\LEN1144\\4&0&UID1");  // no Device Parameters
    add_edid(registry, u"ACI19E9\\5&1a2b3c4&0&UID258", bytes_of_hex(corpus_hex("A_ACI19E9_269DCA03EB38.hex")));
    registry.add_key(ROOT + u"\\Default_Monitor\\0000&0000\\Device Parameters");  // no EDID value
    // The value BAD_EDID has the right type but another name, and must not be taken for the EDID.
    registry.values[ROOT + u"\\Default_Monitor\\0000&0000\\Device Parameters"][u"BAD_EDID"] = {REG_BINARY_TYPE, ""};
    add_edid(registry, u"TXT0001\\1", "00ff", 1);                       // text, not raw bytes
    add_edid(registry, u"NUL0001\\1", "");                              // empty
    // One byte above the limit, the smallest size that must be passed over.
    add_edid(registry, u"BIG0001\\1", std::string(MAX_EDID_BYTES + 1, '\x01'));  // longer than any EDID
    // Placed after all the instances to be skipped, so that finding it proves a skipped one does
    // not end the walk.
    add_edid(registry, u"AOC1920\\4&2f0d6c7&0&UID4352", bytes_of_hex(corpus_hex("A_AOC1920_C3D142F0F3CD.hex")));
    return registry;
}

TEST(WindowsRegistry, ReadsEveryRawEdidValueInEnumerationOrder) {
    FakeRegistry registry = cached_profiles();
    const std::vector<RegistryEntry> entries = registry_cache(registry);
    ASSERT_EQ(entries.size(), 3u);
    // The path starts with "DISPLAY\" and not with the full key below the machine root. That makes
    // it the registry form, which normalises to the same key as the WMI and user32 forms.
    EXPECT_EQ(entries[0].path, LEN_REGISTRY);
    // The cached copy was cut to 256 hex digits, which are 128 bytes or one EDID block.
    EXPECT_EQ(entries[0].bytes.size(), 128u);
    EXPECT_EQ(entries[1].path, "DISPLAY\\ACI19E9\\5&1a2b3c4&0&UID258");
    EXPECT_EQ(entries[1].bytes, bytes_of_hex(corpus_hex("A_ACI19E9_269DCA03EB38.hex")));
    EXPECT_EQ(entries[2].path, "DISPLAY\\AOC1920\\4&2f0d6c7&0&UID4352");
    EXPECT_TRUE(registry.open_keys.empty());
}

TEST(WindowsRegistry, EachProfileCarriesItsParametersKeysWriteTimeWhereKnown) {
    FakeRegistry registry = cached_profiles();
    // The time is set on the Device Parameters key, where the value lives, and not on the instance
    // above it. The first entry has no time and must report none, not zero, since the merge sorts
    // profiles by this field.
    registry.written[ROOT + u"\\ACI19E9\\5&1a2b3c4&0&UID258\\Device Parameters"] = 133'000'000'000'000'000;
    const std::vector<RegistryEntry> entries = registry_cache(registry);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].last_written, std::nullopt);
    EXPECT_EQ(entries[1].last_written, 133'000'000'000'000'000u);
}

TEST(WindowsRegistry, FailuresOtherThanAMissingKeyOrValuePropagateAndCloseEveryKey) {
    {
        // A missing root is an error, unlike a missing Device Parameters key, which just means
        // that instance has no profile. Otherwise an unreadable registry would look like one
        // without profiles.
        FakeRegistry registry;  // no Enum\DISPLAY at all
        EXPECT_THROW(registry_cache(registry), RegistryError);
        EXPECT_TRUE(registry.open_keys.empty());
    }
    {
        FakeRegistry registry = cached_profiles();
        // The refusal hits the second device, after LEN was read, while the keys above the refused
        // one are still open. They must all be closed as the error passes through.
        registry.refuse_open[ROOT + u"\\ACI19E9\\5&1a2b3c4&0&UID258\\Device Parameters"] = 5;  // access denied
        try {
            registry_cache(registry);
            // Without this line the test would pass silently if the walk skipped the refused key.
            ADD_FAILURE() << "no error";
        } catch (const RegistryError& error) {
            EXPECT_EQ(error.code(), 5);
        }
        EXPECT_TRUE(registry.open_keys.empty());
    }
}

// ---------------------------------------------------------------------------
// The merge

struct Sources {
    std::function<std::string()> wmi = [] { return fixture("wmi-three-monitors.json"); };
    FakeUser32 user32;
    std::function<std::vector<RegistryEntry>()> registry;
    std::function<User32Layouts()> layouts;
};

// The desk of the user32 tests, with a virtual display and the LG monitor
// awake, and the registry's cached profiles.
Sources desk_sources() {
    Sources sources;
    sources.user32 = desk();
    sources.user32.adapters[0].monitors[1].flags = MONITOR_ACTIVE_FLAG;
    // The path now ends in UID257, so its key equals LG_KEY and it meets the LG row from WMI. In
    // desk() it is UID999, which matches nothing.
    sources.user32.adapters[0].monitors[1].interface_path =
        u"\\\\?\\DISPLAY#GSM5BD3#5&1a2b3c4&0&UID257#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
    sources.user32.adapters[0].monitors[1].device_string = u"LG ULTRAGEAR(DisplayPort)";
    sources.user32.adapters[1].monitors[0].device_string = u"Example VIRTUAL Display Driver";
    // Builds a new registry on each call, so a Sources object can be collected from more than
    // once.
    sources.registry = [] {
        FakeRegistry registry = cached_profiles();
        return registry_cache(registry);
    };
    return sources;
}

Json collect_from(Sources& sources) {
    WindowsCollector::Hooks hooks;
    hooks.wmi = sources.wmi;
    hooks.layouts = sources.layouts;
    // Refers to the caller's Sources instead of copying it, so changes made between two
    // collections take effect. The collector is local to this function, so the reference does not
    // outlast the call.
    if (!hooks.layouts) hooks.layouts = [&sources] { return user32_layouts(sources.user32.calls_table()); };
    hooks.registry = sources.registry;
    // Replaces an unset function by one that finds nothing, because calling an empty std::function
    // would throw and add an error line.
    if (!hooks.registry) hooks.registry = [] { return std::vector<RegistryEntry>{}; };
    WindowsCollector collector(hooks);
    return collector.collect();
}

// Returns a reference into result, so result must live as long as the reference is used. When the
// key is absent the test is marked as failed and a null value is returned.
const Json& display_with_id(const Json& result, const std::string& key) {
    for (const Json& record : result["displays"]) {
        if (record["id"] == "windows:" + key) return record;
    }
    // Static, so the reference returned for an absent display stays valid after the function ends.
    static const Json none;
    ADD_FAILURE() << "no display " << key;
    return none;
}

// Gives the first row of the kind, again as a reference into result.
const Json& observation_of(const Json& result, const std::string& kind) {
    for (const Json& row : result["observations"]) {
        if (row["kind"] == kind) return row;
    }
    static const Json none;
    ADD_FAILURE() << "no observation " << kind;
    return none;
}

std::vector<std::string> ids_of(const Json& result) {
    std::vector<std::string> ids;
    for (const Json& record : result["displays"]) ids.push_back(record["id"].get<std::string>());
    return ids;
}

constexpr const char* WMI_FRESHNESS = "OS/WMI descriptor read, not proof of a fresh physical DDC transaction.";
constexpr const char* HEADLESS =
    "No active monitor interfaces were exposed by user32; the display inventory may be incomplete or the session "
    "headless.";

TEST(WindowsCollect, MergesWmiUser32AndRegistryByInstanceKey) {
    Sources sources = desk_sources();
    const Json result = collect_from(sources);

    // WMI records first, then those first seen through user32, then registry-only ones.
    EXPECT_EQ(ids_of(result), (std::vector<std::string>{"windows:" + std::string(LEN_KEY), "windows:" + std::string(LG_KEY),
                                                         "windows:" + std::string(ACI_KEY), "windows:\\\\.\\display2",
                                                         "windows:display\\aoc1920\\4&2f0d6c7&0&uid4352"}));
    // The errors follow the order of the WMI rows. The LG row has an error and still keeps part of
    // its EDID, so an issue and a partial result can go together.
    EXPECT_EQ(result["errors"], Json({std::string(LG_KEY) + ": EDID read failed: EDID block 2 returned error 1",
                                      std::string(ACI_KEY) + ": EDID read failed: EDID block 0 returned error 1"}));
    // Failed EDID reads do not make the inventory incomplete. What counts is that user32 listed at
    // least one active monitor.
    EXPECT_EQ(result["display_inventory_complete"], true);
    EXPECT_EQ(result["platform"], "windows");

    // Seen by all three: the user32 device string names it, the live EDID
    // stays, the registry copy is kept beside it only.
    const std::string len_hex = corpus_hex("A_LEN1144_823B847C2D4E.hex");
    const Json& len = display_with_id(result, LEN_KEY);
    // The WMI row has a friendly name of its own, "LEN LT2452pwC", which the user32 device string
    // replaces; the test without user32 shows it.
    EXPECT_EQ(len["name"], "Generic PnP Monitor");
    EXPECT_EQ(len["source"], "WMI active monitor descriptors");
    EXPECT_EQ(len["status"], "connected");
    EXPECT_EQ(len["edid_hex"], len_hex);
    EXPECT_EQ(len["edid_provenance"], "live");
    EXPECT_EQ(len["primary"], true);
    EXPECT_TRUE(len["virtual"].is_null());
    EXPECT_EQ(len["bounds"], Json({{"x", 0}, {"y", 0}, {"width", 2560}, {"height", 1440}}));
    // Each source leaves its part here: WMI the instance and the freshness note, user32 the
    // adapter, interface and DPI note, the registry the cached hex. That hex is one block, shorter
    // than the live EDID, and must not replace it.
    EXPECT_EQ(len["metadata"], Json({{"instance", LEN_WMI},
                                     {"edid_freshness", WMI_FRESHNESS},
                                     {"adapter", "\\\\.\\DISPLAY1"},
                                     {"device_interface", LEN_INTERFACE},
                                     {"dpi_note", DPI_NOTE},
                                     {"cached_edid_hex", len_hex.substr(0, 256)}}));

    // A failure at block 2 keeps blocks 0 and 1.
    const Json& lg = display_with_id(result, LG_KEY);
    // 512 digits are 256 bytes, that is blocks 0 and 1 of 128 bytes each.
    EXPECT_EQ(lg["edid_hex"], corpus_hex("D_GSM5BD3_92E23EAD28AD.hex").substr(0, 512));
    EXPECT_EQ(lg["name"], "LG ULTRAGEAR(DisplayPort)");

    // No live EDID and no friendly name: named by its key, EDID from the cache.
    const Json& aci = display_with_id(result, ACI_KEY);
    EXPECT_EQ(aci["name"], ACI_KEY);
    EXPECT_EQ(aci["source"], "WMI active monitor descriptors");
    EXPECT_EQ(aci["status"], "connected");
    // The record is live because WMI listed the monitor now, while its EDID is marked cached
    // because the bytes come from the registry. The two marks are separate and must not be merged
    // into one.
    EXPECT_EQ(aci["provenance"], "live");
    EXPECT_EQ(aci["edid_hex"], corpus_hex("A_ACI19E9_269DCA03EB38.hex"));
    EXPECT_EQ(aci["edid_provenance"], "cached");
    // There are no adapter or interface fields, since no monitor on the desk has this key. The
    // freshness note is the fallback text, which has replaced the WMI one.
    EXPECT_EQ(aci["metadata"], Json({{"instance", "DISPLAY\\ACI19E9\\5&1a2b3c4&0&UID258_0"},
                                     {"edid_freshness", "Cached registry fallback; not a live EDID read."},
                                     {"cached_edid_hex", corpus_hex("A_ACI19E9_269DCA03EB38.hex")},
                                     {"edid_provenance", "cached registry fallback"}}));

    // Only user32 saw it.
    const Json& virtual_display = display_with_id(result, "\\\\.\\display2");
    EXPECT_EQ(virtual_display["source"], "EnumDisplayDevices");
    EXPECT_EQ(virtual_display["name"], "Example VIRTUAL Display Driver");
    EXPECT_EQ(virtual_display["virtual"], true);
    EXPECT_TRUE(virtual_display["edid_hex"].is_null());
    // Orientation 3 of the second adapter, carried through the layout entry into the final record.
    EXPECT_EQ(virtual_display["settings"]["rotation"], 270);

    // Only the registry has it.
    const Json& cached = display_with_id(result, "display\\aoc1920\\4&2f0d6c7&0&uid4352");
    // The name keeps the registry's spelling, while the id uses the lower-case key.
    EXPECT_EQ(cached["name"], "DISPLAY\\AOC1920\\4&2f0d6c7&0&UID4352");
    EXPECT_EQ(cached["source"], "Windows registry cache");
    EXPECT_EQ(cached["provenance"], "cached");
    // A stored profile shows that the monitor was attached once and nothing about now, so the
    // status is neither connected nor disconnected.
    EXPECT_EQ(cached["status"], "unknown");
    EXPECT_EQ(cached["edid_provenance"], "cached");
    EXPECT_EQ(cached["edid_hex"], corpus_hex("A_AOC1920_C3D142F0F3CD.hex"));
    EXPECT_EQ(cached["metadata"],
              Json({{"reason", "Stored registry profile; no live WMI or user32 match. Connection state unknown."}}));

    const Json& remote = observation_of(result, "remote_session");
    EXPECT_EQ(remote["status"], "not_observed");
    EXPECT_EQ(remote["source"], "GetSystemMetrics(SM_REMOTESESSION)");
    const Json& mirroring = observation_of(result, "mirroring");
    EXPECT_EQ(mirroring["status"], "unavailable");
    EXPECT_EQ(mirroring["source"], "Windows collector");
    // Lower case here, a capital W in the mirroring row above: the two texts come out differently
    // and are each compared exactly.
    EXPECT_EQ(observation_of(result, "screenshot")["source"], "windows collector");

    // Only feature and status are compared here, in order. The order matters to other tests, which
    // read the layout row as coverage[1].
    std::vector<std::pair<std::string, std::string>> coverage;
    for (const Json& row : result["coverage"]) coverage.emplace_back(row["feature"].get<std::string>(), row["status"].get<std::string>());
    EXPECT_EQ(coverage, (std::vector<std::pair<std::string, std::string>>{{"Identity & raw EDID", "partial"},
                                                                          {"Active settings & layout", "available"},
                                                                          {"Connection events", "partial"},
                                                                          {"Virtual displays", "partial"},
                                                                          {"Permissions", "available"},
                                                                          {"Capture activity", "unavailable"}}));

    // The snapshot passes the trust boundary, and its EDIDs decode.
    const Json normal = normalize_snapshot(result);
    // All five records must survive normalisation, the one without an EDID included.
    EXPECT_EQ(normal["displays"].size(), 5u);
    EXPECT_TRUE(normal["displays"][0]["edid"].is_object());
}

TEST(WindowsCollect, User32UnavailableLeavesWmiAndRegistryRecordsAndAnIncompleteInventory) {
    Sources sources = desk_sources();
    // The hook throws in place of returning an empty list: "could not ask" and "asked and found
    // nothing" lead to different error lines.
    sources.layouts = []() -> User32Layouts { throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE); };
    const Json result = collect_from(sources);
    EXPECT_EQ(ids_of(result), (std::vector<std::string>{"windows:" + std::string(LEN_KEY), "windows:" + std::string(LG_KEY),
                                                         "windows:" + std::string(ACI_KEY),
                                                         "windows:display\\aoc1920\\4&2f0d6c7&0&uid4352"}));
    EXPECT_EQ(result["display_inventory_complete"], false);
    EXPECT_EQ(result["errors"].back(), "Windows active layout unavailable: Windows metadata APIs are unavailable.");
    EXPECT_EQ(result["errors"].size(), 3u) << "the two WMI read errors and the layout error, no headless line";
    const Json& remote = observation_of(result, "remote_session");
    EXPECT_EQ(remote["status"], "unavailable");
    EXPECT_EQ(remote["evidence"], "Current session type could not be queried.");
    // Index 1 is the "Active settings & layout" row.
    EXPECT_EQ(result["coverage"][1]["status"], "unavailable");
    // Named by the WMI friendly name while no device string replaces it.
    EXPECT_EQ(display_with_id(result, LEN_KEY)["name"], "LEN LT2452pwC");
    EXPECT_TRUE(display_with_id(result, LEN_KEY)["bounds"].is_null());
}

TEST(WindowsCollect, AHeadlessSessionGivesTheSingleExplanation) {
    // With no adapters and no registry function, the remaining sources answer without error and
    // list nothing.
    Sources sources;
    sources.wmi = [] { return std::string("[]"); };
    const Json result = collect_from(sources);
    EXPECT_TRUE(result["displays"].empty());
    EXPECT_EQ(result["display_inventory_complete"], false);
    EXPECT_EQ(result["errors"], Json({HEADLESS}));
    EXPECT_EQ(result["coverage"][1]["status"], "unavailable");
    // The session type was still read, so it is reported as not observed and not as unavailable,
    // although no monitor was found.
    EXPECT_EQ(observation_of(result, "remote_session")["status"], "not_observed");

    // With another error recorded the explanation is left out.
    sources.wmi = [] { return std::string("[{\"name\": \"no instance\"}]"); };
    const Json failed = collect_from(sources);
    ASSERT_EQ(failed["errors"].size(), 1u);
    // rfind with position 0 tests whether the text starts with the prefix. The rest is left open
    // because it depends on the JSON reader's wording.
    EXPECT_EQ(failed["errors"][0].get<std::string>().rfind("WMI monitor collection failed: ", 0), 0u);
}

TEST(WindowsCollect, RemoteSessionFlagConfirms) {
    Sources sources = desk_sources();
    sources.user32.remote = 1;
    const Json result = collect_from(sources);
    const Json& remote = observation_of(result, "remote_session");
    EXPECT_EQ(remote["status"], "confirmed");
    EXPECT_EQ(remote["evidence"], "SM_REMOTESESSION identifies the current process session as remote.");
}

TEST(WindowsCollect, WmiFailuresKeepTheRecordsStoredBefore) {
    // Two layers of escapes: four backslashes in the source are two in the JSON text and one in
    // the parsed value.
    const std::string good = "{\"instance\": \"DISPLAY\\\\LEN1144\\\\5&1a2b3c4&0&UID256_0\", \"name\": \"\", "
                             "\"edid_hex\": null, \"issue\": null}";
    struct Case {
        std::function<std::string()> wmi;
        std::string error;  // empty: only the prefix is fixed
        std::size_t records;
    };
    // The first three cases fail before any row is stored. In the last two the first row is stored
    // and the second ends the loop, because 5 is not an object and {"name": "x"} has no instance.
    // Each therefore gives one error and one record: rows before the bad one are kept, and the bad
    // one is not skipped in silence.
    const Case cases[] = {
        {[]() -> std::string { throw CommandTimeout("powershell.exe exceeded 20s"); },
         "WMI monitor collection failed: powershell.exe exceeded 20s", 0},
        {[]() -> std::string { throw std::runtime_error("powershell.exe exited 1: Invalid class"); },
         "WMI monitor collection failed: powershell.exe exited 1: Invalid class", 0},
        {[] { return std::string("\xef\xbb\xbfnot json"); }, "", 0},
        {[good] { return "[" + good + ", 5]"; }, "", 1},
        {[good] { return "[" + good + ", {\"name\": \"x\"}, " + good + "]"; }, "", 1},
    };
    for (const Case& c : cases) {
        Sources sources;
        sources.wmi = c.wmi;
        // Layouts that succeed but are empty would normally add the headless explanation. It is
        // left out when another error exists, which is why exactly one error is expected below.
        sources.layouts = [] { return User32Layouts{}; };
        const Json result = collect_from(sources);
        ASSERT_EQ(result["errors"].size(), 1u) << result["errors"].dump();
        const std::string error = result["errors"][0].get<std::string>();
        if (c.error.empty()) {
            EXPECT_EQ(error.rfind("WMI monitor collection failed: ", 0), 0u) << error;
            // The wording after the prefix is free, but there must be some, or the user would see
            // a failure without its reason.
            EXPECT_GT(error.size(), std::string("WMI monitor collection failed: ").size());
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(result["displays"].size(), c.records) << error;
    }
}

TEST(WindowsCollect, ARepeatedWmiKeyReplacesTheEarlierRecordInItsPlace) {
    Sources sources;
    sources.wmi = [] {
        return std::string(R"([{"instance": "DISPLAY\\A\\1_0", "name": "first", "edid_hex": null, "issue": null},)"
                           R"( {"instance": "DISPLAY\\B\\1_0", "name": "other", "edid_hex": null, "issue": ""},)"
                           R"( {"instance": "display\\a\\1_1", "name": "second", "edid_hex": null, "issue": null}])");
    };
    const Json result = collect_from(sources);
    EXPECT_EQ(ids_of(result), (std::vector<std::string>{"windows:display\\a\\1", "windows:display\\b\\1"}));
    EXPECT_EQ(result["displays"][0]["name"], "second");
    // The metadata keeps the instance as the replacing row spelled it, so the whole record changed
    // and not only its name.
    EXPECT_EQ(result["displays"][0]["metadata"]["instance"], "display\\a\\1_1");
    EXPECT_EQ(result["errors"], Json({HEADLESS}));  // an empty issue is no error
}

TEST(WindowsCollect, OnlyExplicitVirtualLabelsMarkARecordVirtual) {
    struct Case {
        const char16_t* device_string;
        Json expected;
    };
    // A label matches in any mix of cases, but the words must be joined by a space:
    // "Virtual-Display" does not count. The other outcome is null and not false, because an
    // ordinary label does not prove that a display is physical.
    const Case cases[] = {
        {u"Example VIRTUAL Display Driver", true}, {u"Indirect Display Adapter", true},
        {u"Microsoft Remote Display Adapter", true}, {u"vIrTuAl DiSpLaY", true},
        {u"Generic PnP Monitor", nullptr},          {u"Virtual-Display", nullptr},
    };
    for (const Case& c : cases) {
        Sources sources;
        sources.wmi = [] { return std::string("[]"); };
        sources.user32.adapters.push_back({u"\\\\.\\DISPLAY1", u"Adapter", ADAPTER_ATTACHED_FLAG,
                                           mode_of(0, 0, 1024, 768, 60), {{u"\\\\?\\DISPLAY#V#1#{c}", c.device_string}}});
        const Json result = collect_from(sources);
        ASSERT_EQ(result["displays"].size(), 1u);
        EXPECT_EQ(result["displays"][0]["virtual"], c.expected) << result["displays"][0]["name"];
    }
}

TEST(WindowsCollect, ARegistryFailureKeepsTheOtherSources) {
    Sources sources = desk_sources();
    // An empty registry lacks the display root, so the walk itself throws here, and the text from
    // FakeRegistry::open ends up in the error line.
    sources.registry = []() -> std::vector<RegistryEntry> {
        FakeRegistry empty;
        return registry_cache(empty);
    };
    const Json result = collect_from(sources);
    EXPECT_EQ(result["errors"].back(), "Cached registry profiles unavailable: The system cannot find the file specified.");
    // One fewer than in the full merge: the AOC record came from the registry alone.
    EXPECT_EQ(result["displays"].size(), 4u);
    // The ACI monitor loses its EDID as well, since the WMI read had failed and the cached copy
    // was its only other source.
    EXPECT_EQ(display_with_id(result, ACI_KEY)["edid_hex"], nullptr);
    EXPECT_EQ(result["display_inventory_complete"], true);
}

TEST(WindowsCollect, StoredProfilesBeyondWhatASnapshotHoldsAreLeftOutNewestKept) {
    // A hot-desk laptop: two live monitors and 70 stored profiles of
    // monitors seen before, one of them a live one's.
    Sources sources = desk_sources();
    const std::string edid = bytes_of_hex(corpus_hex("A_AOC1920_C3D142F0F3CD.hex"));
    sources.registry = [edid] {
        std::vector<RegistryEntry> entries;
        // Has the key of the live LEN display, so it merges into that record and takes no place of
        // its own, in spite of having the oldest time.
        entries.push_back({std::string(LEN_REGISTRY), edid, 5});
        for (int i = 0; i < 70; ++i) {
            std::optional<std::uint64_t> written;
            // The indexes 0, 10 and so on up to 60 get no time, which leaves 63 with one. Time
            // grows with i, so a higher number means a newer profile.
            if (i % 10 != 0) written = static_cast<std::uint64_t>(1000 + i);  // every tenth has no time
            entries.push_back({"DISPLAY\\OLD" + std::to_string(1000 + i) + "\\1", edid, written});
        }
        return entries;
    };
    const Json result = collect_from(sources);
    const Json normalized = normalize_snapshot(result);  // no longer fails as a whole
    ASSERT_EQ(normalized["displays"].size(), MAX_DISPLAYS);
    std::size_t live = 0;
    for (const Json& record : result["displays"]) live += record["provenance"] != "cached";
    // Live records are not cut, and stored profiles share what is left. With four live records and
    // a limit of 64 this is 60.
    const std::size_t kept = MAX_DISPLAYS - live;
    // The newest stored profiles are kept; those without a time go last
    // (here 62 have one, more than the room left).
    std::vector<int> expected;
    // Goes from the newest down and passes over the indexes without a time. For 60 places it takes
    // 69 to 61, 59 to 51 and so on to 11, which makes 54, and then 9 to 4.
    for (int i = 69; i >= 0 && expected.size() < kept; --i)
        if (i % 10 != 0) expected.push_back(i);
    std::vector<int> stored;
    for (const Json& record : result["displays"]) {
        const std::string id = record["id"].get<std::string>();
        // "windows:display\old" has 19 characters, so the four digits start at 19. The numbers
        // begin at 1000 to keep them four digits long, and taking 1000 off gives i again.
        if (id.rfind("windows:display\\old", 0) == 0) stored.push_back(std::stoi(id.substr(19, 4)) - 1000);
    }
    // Sorting over reverse iterators puts the largest first, the order in which expected was
    // built. The test fixes which profiles are kept, not where they stand in the result.
    std::sort(stored.rbegin(), stored.rend());
    EXPECT_EQ(stored, expected);
    // The live display matched by a stored profile is not counted as left out.
    const std::size_t left_out = 70 - kept;
    // Stays null when no such row exists, so the checks below fail instead of reading a
    // neighbouring row.
    Json row;
    for (const Json& candidate : result["coverage"])
        if (candidate["feature"] == "Cached registry profiles") row = candidate;
    EXPECT_EQ(row["status"], "partial");
    EXPECT_EQ(row["detail"], std::to_string(left_out) +
                                 " stored registry profile(s) of monitors not connected now were left out: a snapshot "
                                 "holds at most 64 displays, and the most recently written were kept.");
    // Within the limit, no such row.
    sources.registry = [edid] { return std::vector<RegistryEntry>{{"DISPLAY\\OLD1\\1", edid, 1}}; };
    const Json within = collect_from(sources);
    for (const Json& row_of : within["coverage"]) EXPECT_NE(row_of["feature"], "Cached registry profiles");
}

TEST(WindowsCollect, AnEdidLongerThanAnyDescriptorIsRefusedWithItsReason) {
    Sources sources;
    // Two digits for each byte, so the two extra digits are exactly one byte too many. The second
    // monitor gets the longest text that is still accepted, which tests both sides of the limit.
    const std::string hex(2 * MAX_EDID_BYTES + 2, 'a');
    sources.wmi = [hex] {
        return R"([{"instance": "DISPLAY\\A\\1_0", "name": "big", "edid_hex": ")" + hex +
               R"(", "issue": null}, {"instance": "DISPLAY\\B\\1_0", "name": "fits", "edid_hex": ")" +
               hex.substr(0, 2 * MAX_EDID_BYTES) + R"(", "issue": null}])";
    };
    const Json result = collect_from(sources);
    // Only the EDID is dropped. The monitor itself stays in the result, and the row after it is
    // read as usual.
    EXPECT_EQ(display_with_id(result, "display\\a\\1")["edid_hex"], nullptr);
    EXPECT_EQ(display_with_id(result, "display\\b\\1")["edid_hex"].get<std::string>().size(), 2 * MAX_EDID_BYTES);
    EXPECT_EQ(result["errors"][0], "display\\a\\1: EDID read failed: EDID longer than 32768 bytes");
}

bool on_windows() { return platform::running_os() == platform::Os::windows; }

// ---------------------------------------------------------------------------
// The PowerShell child

TEST(WindowsWmiCommand, PowerShellGetsTheScriptAsOneArgumentAndTwentySeconds) {
    std::vector<std::vector<std::string>> calls;
    std::vector<double> timeouts;
    // The runner holds references to the two lists above. Building the hooks starts nothing; the
    // runner is called when hooks.wmi() is.
    const WindowsCollector::Hooks hooks =
        WindowsCollector::system_hooks([&](const std::vector<std::string>& args, double timeout) {
            calls.push_back(args);
            timeouts.push_back(timeout);
            return std::string("[]");
        });
    EXPECT_EQ(hooks.wmi(), "[]");
    ASSERT_EQ(calls.size(), 1u);
    // The order is part of the contract: PowerShell takes what follows -Command as the command, so
    // the script has to come last.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell.exe", "-NoLogo", "-NoProfile", "-NonInteractive",
                                                   "-Command", std::string(WMI_SCRIPT)}));
    EXPECT_EQ(timeouts, (std::vector<double>{20.0}));
    EXPECT_EQ(WMI_TIMEOUT_SECONDS, 20.0);
}

// A stand-in powershell.exe first on PATH: a shell script that notes its
// arguments (NUL-separated) and then does what a case asks.
class FakePowerShell {
public:
    // path_ is built from folder_, so folder_ must be declared first, as members are initialised
    // in the order of their declaration. The old PATH stays behind the folder because the script
    // bodies still need cat and sleep.
    explicit FakePowerShell(const std::string& body)
        : path_(folder_.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")) {
        // Writes each argument followed by a NUL, since the script argument may hold spaces and
        // line breaks that would blur the borders. The file is written before the body runs, so
        // the arguments are recorded even when the body fails or hangs.
        test::write_file(folder_.path() / "powershell.exe",
                         "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >'" + arguments_file().string() +
                             "'\n" + body + "\n");
        // The file needs its execute bit, or the search along PATH would not run it.
        std::filesystem::permissions(folder_.path() / "powershell.exe", std::filesystem::perms::owner_all);
        // Done last, when the script is ready to be found.
        variable_.emplace("PATH", path_);
    }
    std::filesystem::path arguments_file() const { return folder_.path() / "arguments"; }
    std::vector<std::string> arguments() const {
        std::vector<std::string> args;
        const std::string text = test::read_file_text(arguments_file());
        // Each argument ends at its own NUL, so empty arguments are kept and text after the last
        // NUL is ignored.
        for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(text.substr(start, end - start));
        return args;
    }

private:
    test::TempDir folder_;
    std::string path_;
    // Declared last and therefore destroyed first, so the variable is given up before the folder
    // it points into.
    std::optional<test::ScopedVariable> variable_;
};

// Runs the real WMI hook over the given runner and replaces the other two sources with empty,
// successful ones. Any error line is then either from WMI or the headless explanation.
Json collect_through(const WindowsCollector::CommandRunner& run) {
    WindowsCollector::Hooks hooks = WindowsCollector::system_hooks(run);
    hooks.layouts = [] { return User32Layouts{}; };
    hooks.registry = [] { return std::vector<RegistryEntry>{}; };
    WindowsCollector collector(hooks);
    return collector.collect();
}

TEST(WindowsWmiCommand, WhatAStandInPowerShellWritesThroughTheBoundedRunner) {
    if (on_windows()) GTEST_SKIP() << "the stand-in powershell.exe is a POSIX shell script";
    const std::string one_object = (test::source_dir() / "tests/fixtures/collectors/windows/wmi-one-object.json").string();
    struct Case {
        std::string what;
        std::string body;
        Json errors;
        std::vector<std::pair<std::string, std::string>> displays;  // id, name
    };
    const Case cases[] = {
        {"a single object after a byte-order mark", "printf '\\357\\273\\277'; cat '" + one_object + "'",
         Json({HEADLESS}), {{"windows:display\\aoc1920\\4&2f0d6c7&0&uid4352", "1920W"}}},
        {"no monitors", "echo '[]'", Json({HEADLESS}), {}},
        {"bytes that are not UTF-8, replaced",
         "printf '[{\"instance\": \"DISPLAY\\\\\\\\X\\\\\\\\1_0\", \"name\": \"A\\377B\", \"edid_hex\": null, "
         "\"issue\": \"Access denied\"}]'",
         Json({"display\\x\\1: EDID read failed: Access denied"}), {{"windows:display\\x\\1", "A\uFFFDB"}}},
        {"a failing script", "echo 'Get-CimInstance : Invalid class' >&2; exit 1",
         Json({"WMI monitor collection failed: powershell.exe exited 1: Get-CimInstance : Invalid class"}), {}},
        {"nothing written", "exit 0",
         Json({"WMI monitor collection failed: Invalid JSON: syntax error at line 1 column 1"}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case and alive until the arguments are read, as they lie in its
        // folder.
        FakePowerShell powershell(c.body);
        const Json result = collect_through(WindowsCollector::default_runner());
        EXPECT_EQ(result["errors"], c.errors);
        std::vector<std::pair<std::string, std::string>> displays;
        for (const Json& record : result["displays"])
            displays.emplace_back(record["id"].get<std::string>(), record["name"].get<std::string>());
        EXPECT_EQ(displays, c.displays);
        // The script arrives whole, as one argument after -Command.
        EXPECT_EQ(powershell.arguments(), (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive",
                                                                     "-Command", std::string(WMI_SCRIPT)}));
    }
}

TEST(WindowsWmiCommand, APowerShellThatHangsIsEndedAtItsTimeOut) {
    if (on_windows()) GTEST_SKIP() << "the stand-in powershell.exe is a POSIX shell script";
    // Much longer than both the shortened time-out and the limit checked below, so the test can
    // only pass if the sleep is not waited for.
    FakePowerShell powershell("sleep 30");
    // The bounded runner with the collector's arguments, its time-out cut
    // short so the test need not wait the full 20 seconds.
    std::vector<double> asked;
    const auto started = std::chrono::steady_clock::now();
    // Notes the time-out the collector asks for and then runs with 0.5 seconds instead. The check
    // for 20.0 below is about the request, the one on the message about the run.
    const Json result = collect_through([&](const std::vector<std::string>& args, double timeout) {
        asked.push_back(timeout);
        return command(args, 0.5);
    });
    // Wide enough for a slow machine and still well below the 30 seconds of sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(asked, (std::vector<double>{20.0}));
    EXPECT_EQ(result["errors"], Json({"WMI monitor collection failed: powershell.exe exceeded 0.5s"}));
    EXPECT_TRUE(result["displays"].empty());
}

// ---------------------------------------------------------------------------
// Coverage

TEST(WindowsCollect, CoverageRowsWordForWord) {
    const std::string layout_detail =
        "EnumDisplayDevices and EnumDisplaySettings current pixel geometry, refresh, rotation and primary. Scale and "
        "transport type unavailable.";
    // The rows are fixed texts in a fixed order, and the layout status is the single part that
    // varies, so the cases below differ in that one argument.
    auto rows = [&](const char* layout_status) {
        return Json::array(
            {{{"feature", "Identity & raw EDID"},
              {"status", "partial"},
              {"detail",
               "Active WMI monitor EDID blocks; registry profiles are explicitly cached. Drivers may not provide "
               "descriptor methods. Registry fallback provenance is kept in profile metadata."}},
             {{"feature", "Active settings & layout"}, {"status", layout_status}, {"detail", layout_detail}},
             {{"feature", "Connection events"},
              {"status", "partial"},
              {"detail", "Configurable polling. Native Windows device/display-change notification subscription is "
                         "not implemented."}},
             {{"feature", "Virtual displays"},
              {"status", "partial"},
              {"detail", "Only explicit indirect/virtual/remote driver labels yield an indicator; no comprehensive "
                         "classification."}},
             {{"feature", "Permissions"},
              {"status", "available"},
              {"detail", "Normal user WMI, user32 and read access to HKLM display registry. No elevation or "
                         "screen-capture permission requested."}},
             {{"feature", "Capture activity"},
              {"status", "unavailable"},
              {"detail", "Global screenshots, recording and sharing cannot be ruled out. Separate metadata probes "
                         "report indirect file/app/clipboard clues where enabled. No screen contents are captured. "
                         "EDID cannot establish downstream capture hardware."}}});
    };
    struct Case {
        const char* what;
        std::function<void(Sources&)> setup;
        const char* layout_status;
    };
    // The layout row is "available" only when user32 returned at least one monitor: an error and
    // an empty list both make it "unavailable". Failures of WMI or the registry leave the rows as
    // they are and appear among the errors instead.
    const Case cases[] = {
        {"every source answers", [](Sources&) {}, "available"},
        {"user32 unavailable",
         [](Sources& s) { s.layouts = []() -> User32Layouts { throw TelemetryUnavailable(WINDOWS_APIS_UNAVAILABLE); }; },
         "unavailable"},
        {"no active monitor", [](Sources& s) { s.layouts = [] { return User32Layouts{}; }; }, "unavailable"},
        {"WMI and the registry failing",
         [](Sources& s) {
             s.wmi = []() -> std::string { throw CommandTimeout("powershell.exe exceeded 20s"); };
             s.registry = []() -> std::vector<RegistryEntry> { throw RegistryError(5, "Access is denied."); };
         },
         "available"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since setup changes it.
        Sources sources = desk_sources();
        c.setup(sources);
        const Json result = collect_from(sources);
        EXPECT_EQ(result["coverage"], rows(c.layout_status)) << c.what << "\n" << result["coverage"].dump(1);
    }
}

TEST(WindowsCollect, WithoutWindowsEverySystemSourceFailsReadably) {
    if (on_windows()) GTEST_SKIP() << "this system has the sources; the next test reads them";
    // On this system there is no powershell.exe, user32 or registry: each
    // source adds its own line and the collection still returns.
    WindowsCollector collector;
    const Json result = collector.collect();
    // Exactly three: with these errors present the headless explanation is not added.
    ASSERT_EQ(result["errors"].size(), 3u) << result["errors"].dump();
    // Only the prefix is compared, as the rest is the system's own message about the program it
    // could not start.
    EXPECT_EQ(result["errors"][0].get<std::string>().rfind("WMI monitor collection failed: ", 0), 0u);
    EXPECT_EQ(result["errors"][1], "Windows active layout unavailable: Windows metadata APIs are unavailable.");
    EXPECT_EQ(result["errors"][2], "Cached registry profiles unavailable: Windows metadata APIs are unavailable.");
    EXPECT_TRUE(result["displays"].empty());
    EXPECT_EQ(result["display_inventory_complete"], false);
    EXPECT_EQ(normalize_snapshot(result)["platform"], "windows");
}

TEST(WindowsCollect, OnWindowsUser32AndTheRegistryAnswer) {
    if (!on_windows()) GTEST_SKIP() << "needs user32 and the registry";
    // The system's user32: at least the session's own display, each active
    // monitor under a key with its adapter's current mode.
    const User32Layouts layouts = user32_layouts();
    // Stops here when empty, because the loop below would otherwise pass without checking
    // anything.
    ASSERT_FALSE(layouts.entries.empty());
    for (const LayoutEntry& layout : layouts.entries) {
        EXPECT_FALSE(layout.key.empty());
        // A key must normalise to itself. If it did not, the same monitor could get a different
        // key after passing through the function twice and would no longer match.
        EXPECT_EQ(layout.key, normalize_instance(layout.key)) << layout.key;
        EXPECT_GT(layout.entry["settings"]["width"].get<std::int64_t>(), 0) << layout.entry.dump();
        EXPECT_GT(layout.entry["settings"]["height"].get<std::int64_t>(), 0) << layout.entry.dump();
        EXPECT_EQ(layout.entry["metadata"]["dpi_note"], DPI_NOTE);
    }
    // The registry walk opens HKLM's display enumeration; what it finds is
    // the system's, and every entry is a profile with bytes.
    for (const RegistryEntry& entry : registry_cache()) {
        EXPECT_EQ(entry.path.rfind("DISPLAY\\", 0), 0u) << entry.path;
        EXPECT_FALSE(entry.bytes.empty()) << entry.path;
    }

    // The whole collection with the system's sources, PowerShell aside (a
    // missing or silent powershell.exe is the one error line allowed).
    WindowsCollector collector;
    // Reads user32 a second time, after the call above. The comparisons below rely on the set of
    // active monitors being the same in both reads.
    const Json result = normalize_snapshot(collector.collect());
    for (const Json& error : result["errors"]) {
        EXPECT_EQ(error.get<std::string>().rfind("WMI monitor collection failed: ", 0), 0u) << error;
    }
    EXPECT_EQ(result["display_inventory_complete"], true);
    std::size_t from_user32 = 0;
    for (const Json& record : result["displays"]) {
        // A monitor that WMI saw as well keeps its WMI source and gains the adapter field, while
        // one seen by user32 alone has EnumDisplayDevices as its source. Both kinds have to be
        // counted.
        if (record["source"] == "EnumDisplayDevices" || record["metadata"].contains("adapter")) ++from_user32;
    }
    // Each layout entry must end up in exactly one record: a lower count means one was lost in the
    // merge, a higher one that it was used twice.
    EXPECT_EQ(from_user32, layouts.entries.size()) << result["displays"].dump();
    std::map<std::string, std::string> observed;
    for (const Json& row : result["observations"]) observed[row["kind"].get<std::string>()] = row["status"].get<std::string>();
    // The expected status follows the first read, so the test holds both on the console and in a
    // remote session.
    EXPECT_EQ(observed["remote_session"], layouts.remote_session ? "confirmed" : "not_observed");
    EXPECT_EQ(result["coverage"][1]["status"], "available");
}

}  // namespace
}  // namespace corvane

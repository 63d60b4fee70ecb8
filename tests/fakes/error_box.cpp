// Stands in for the user in front of an error box: waits for a message box
// with the given title to appear, writes its text (UTF-8) to a file, and
// presses its OK button. Under Wine, where no one sees the box, this is how
// the checks read what corvane-app.exe shows.
//
// usage: error_box.exe TITLE OUTPUT_FILE [SECONDS]
// Exit status 0 once a box was read and closed, 1 when none appeared in time.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 30;
    // A message box is a window of the system's dialog class; its text is
    // the static control with the identifier 0xffff.
    constexpr int TEXT_CONTROL = 0xffff;
    for (int tick = 0; tick < seconds * 10; ++tick) {
        HWND box = FindWindowW(L"#32770", argv[1]);
        if (box == nullptr) {
            Sleep(100);
            continue;
        }
        wchar_t text[8192] = {};
        const int length = GetDlgItemTextW(box, TEXT_CONTROL, text, static_cast<int>(std::size(text)));
        std::string utf8(static_cast<std::size_t>(length) * 4, '\0');
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), static_cast<int>(utf8.size()),
                                             nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        FILE* out = _wfopen(argv[2], L"wb");
        if (out == nullptr) return 1;
        std::fwrite(utf8.data(), 1, utf8.size(), out);
        std::fclose(out);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    return 1;
}

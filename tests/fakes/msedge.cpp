// A stand-in for msedge.exe where there is no Edge (Wine). Like Edge in app
// mode it loads the --app address, as a Windows process of the same user,
// and writes into its --user-data-dir profile. It notes what it was given and
// what the address answered in msedge-args.txt beside itself, one line each
// in UTF-8: its arguments, then "status: " and the answer's status line.
// It then stays until it is ended, as a window stays until it is closed,
// unless FAKE_MSEDGE_EXIT is set: then it leaves at once, like a closed window.
#include <winsock2.h>
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The status line a GET of http://127.0.0.1:PORT/... answers, or what failed.
std::string fetch(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return "not a loopback address";
    const std::string rest = url.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    const std::string port = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return "no sockets";
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(std::stoi(port)));
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "cannot connect";
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string answer;
    char buffer[4096];
    int n = 0;
    while (answer.find("\r\n") == std::string::npos && (n = recv(s, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    closesocket(s);
    return answer.substr(0, answer.find("\r\n"));
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring folder(own, length);
    folder.resize(folder.find_last_of(L'\\') + 1);

    std::string notes;
    std::string url;
    std::wstring profile;
    for (int i = 1; i < count; ++i) {
        const std::wstring arg = args[i];
        notes += utf8(arg) + "\n";
        if (arg.rfind(L"--app=", 0) == 0) url = utf8(arg.substr(6));
        if (arg.rfind(L"--user-data-dir=", 0) == 0) profile = arg.substr(16);
    }
    if (!profile.empty()) std::ofstream(std::filesystem::path(profile + L"\\Local State")) << "{}\n";
    notes += "status: " + (url.empty() ? std::string("no address") : fetch(url)) + "\n";
    std::ofstream(std::filesystem::path(folder + L"msedge-args.txt"), std::ios::binary) << notes;

    if (GetEnvironmentVariableW(L"FAKE_MSEDGE_EXIT", nullptr, 0) == 0) Sleep(INFINITE);
    return 0;
}

#include "platform/device_events.h"

namespace corvane::platform {

std::intptr_t open_device_event_socket() { return -1; }

struct DatagramWatcher::Shared {};

DatagramWatcher::DatagramWatcher() = default;
DatagramWatcher::~DatagramWatcher() = default;

// No system here delivers device events as datagrams.
bool DatagramWatcher::start(std::intptr_t, const char*, Handlers) { return false; }
bool DatagramWatcher::started() const noexcept { return false; }
void DatagramWatcher::stop() noexcept {}

}  // namespace corvane::platform


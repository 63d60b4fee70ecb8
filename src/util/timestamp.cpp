/*
 * Turns ISO 8601 text into microseconds since the epoch and back into one fixed text form. Parsing
 * runs a cursor over a copy of the text: date, then optional time, then optional offset, each
 * reader leaving the cursor where the next one starts. The calendar fields become a day count, the
 * offset is subtracted, and the range is checked last. Formatting reverses the day count with the
 * matching inverse function, so the two conversions must change together.
 */
#include "util/timestamp.h"

#include <chrono>
#include <cstdio>

#include "util/errors.h"

namespace corvane {

namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;
constexpr std::int64_t MICROS_PER_DAY = 86'400 * MICROS_PER_SECOND;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end of the year: January and
    // February belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor; yoe
    // then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. For 1 January the month index is 10, giving (1530 + 2)
    // / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 days separate 0000-03-01 from the epoch. For
    // 1970-01-01: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // era; day 135080 yields 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table directly.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}

// Half-open range of accepted UTC times: the start of year 1 is in, the start of year 10000 is
// out.
const std::int64_t MIN_MICROS = days_from_civil(1, 1, 1) * MICROS_PER_DAY;
const std::int64_t END_MICROS = days_from_civil(10000, 1, 1) * MICROS_PER_DAY;

class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool done() const { return pos_ >= text_.size(); }
    char peek() const { return done() ? '\0' : text_[pos_]; }
    bool take(char c) {
        // peek() gives '\0' at the end as well, so done() keeps a real NUL apart from the end of
        // the text.
        if (peek() != c || done()) return false;
        ++pos_;
        return true;
    }
    // Exactly `count` ASCII digits.
    bool digits(int count, int& value) {
        // On failure neither the position nor value changes.
        if (pos_ + static_cast<std::size_t>(count) > text_.size()) return false;
        int v = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[pos_ + static_cast<std::size_t>(i)];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        pos_ += static_cast<std::size_t>(count);
        value = v;
        return true;
    }
    bool digit_next() const { return !done() && peek() >= '0' && peek() <= '9'; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Date: YYYY-MM-DD or YYYYMMDD. Week dates are not read.
bool read_date(Cursor& c, int& year, int& month, int& day) {
    if (!c.digits(4, year)) return false;
    // The first hyphen settles the form: with it the second is required, so "2024-0115" is
    // refused.
    const bool extended = c.take('-');
    if (!c.digits(2, month)) return false;
    if (extended && !c.take('-')) return false;
    if (!c.digits(2, day)) return false;
    // The month is checked before days_in_month uses it, relying on the short circuit.
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           static_cast<unsigned>(day) <= days_in_month(year, static_cast<unsigned>(month));
}

// Fraction after "." or ",": at least one digit; digits beyond the sixth are ignored.
bool read_fraction(Cursor& c, int& micros) {
    micros = 0;
    // No separator means no fraction, which is a success with zero micros.
    if (!(c.take('.') || c.take(','))) return true;
    if (!c.digit_next()) return false;
    int count = 0;
    while (c.digit_next()) {
        int d = 0;
        c.digits(1, d);
        if (count < 6) micros = micros * 10 + d;
        ++count;
    }
    // Scales short fractions up to microseconds: ".5" becomes 500000.
    for (; count < 6; ++count) micros *= 10;
    return true;
}

// Time: HH[:MM[:SS[.f]]] or HH[MM[SS[.f]]].
bool read_time(Cursor& c, int& hour, int& minute, int& second, int& micros) {
    minute = second = micros = 0;
    if (!c.digits(2, hour)) return false;
    // Mixed forms stop early: "12:3045" reads 12:30 and leaves "45", which the caller then refuses
    // as an offset.
    if (c.take(':')) {
        if (!c.digits(2, minute)) return false;
        if (c.take(':')) {
            if (!c.digits(2, second)) return false;
            if (!read_fraction(c, micros)) return false;
        }
    } else if (c.digit_next()) {
        if (!c.digits(2, minute)) return false;
        if (c.digit_next()) {
            if (!c.digits(2, second)) return false;
            if (!read_fraction(c, micros)) return false;
        }
    }
    // Hour 24 and leap second 60 are refused.
    return hour <= 23 && minute <= 59 && second <= 59;
}

// Offset: ±HH, ±HH:MM or ±HHMM (seconds and a fraction also read); must be below a day.
bool read_offset(Cursor& c, std::int64_t& offset_micros) {
    int sign = 0;
    if (c.take('+')) sign = 1;
    else if (c.take('-')) sign = -1;
    else return false;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int micros = 0;
    if (!c.digits(2, hours)) return false;
    if (c.take(':')) {
        if (!c.digits(2, minutes)) return false;
        if (c.take(':')) {
            if (!c.digits(2, seconds) || !read_fraction(c, micros)) return false;
        }
    } else if (c.digit_next()) {
        if (!c.digits(2, minutes)) return false;
        if (c.digit_next() && (!c.digits(2, seconds) || !read_fraction(c, micros))) return false;
    }
    if (minutes > 59 || seconds > 59) return false;
    const std::int64_t total =
        ((hours * 60LL + minutes) * 60 + seconds) * MICROS_PER_SECOND + micros;
    // Also the only limit on hours: "+23:59" passes, "+24:00" does not.
    if (total >= MICROS_PER_DAY) return false;
    offset_micros = sign * total;
    return true;
}

}  // namespace

UtcMicros now_micros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string now() { return canonical_timestamp(now_micros()); }

std::string canonical_timestamp(UtcMicros micros) {
    std::int64_t days = micros / MICROS_PER_DAY;
    std::int64_t rest = micros % MICROS_PER_DAY;
    // Floors times before 1970. For -1 the division gives day 0 and rest -1, corrected to day -1
    // and the last microsecond of 1969-12-31.
    if (rest < 0) {
        rest += MICROS_PER_DAY;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0;
    unsigned d = 0;
    civil_from_days(days, y, m, d);
    const std::int64_t seconds = rest / MICROS_PER_SECOND;
    const std::int64_t millis = (rest % MICROS_PER_SECOND) / 1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lld+00:00",
                  static_cast<long long>(y), m, d, static_cast<long long>(seconds / 3600),
                  static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(millis));
    return buf;
}

std::optional<ParsedTime> parse_iso8601(std::string_view raw) {
    // The cursor only views this copy, so it must outlive the parsing.
    std::string text;
    text.reserve(raw.size() + 8);
    for (const char ch : raw) {
        if (ch == 'Z') text += "+00:00";
        else text.push_back(ch);
    }
    Cursor c(text);
    int year = 0;
    int month = 0;
    int day = 0;
    if (!read_date(c, year, month, day)) return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micros = 0;
    // A date alone means midnight without an offset; an offset can follow only a time.
    if (!c.done()) {
        if (!(c.take('T') || c.take(' '))) return std::nullopt;
        if (!read_time(c, hour, minute, second, micros)) return std::nullopt;
    }
    ParsedTime result;
    std::int64_t offset = 0;
    if (!c.done()) {
        if (!read_offset(c, offset)) return std::nullopt;
        result.has_offset = true;
    }
    if (!c.done()) return std::nullopt;
    const std::int64_t local = days_from_civil(year, static_cast<unsigned>(month),
                                               static_cast<unsigned>(day)) *
                                   MICROS_PER_DAY +
                               ((hour * 60LL + minute) * 60 + second) * MICROS_PER_SECOND + micros;
    // 01:30 at +02:00 becomes 23:30 UTC on the previous day.
    result.micros = local - offset;
    // An offset can push a valid local date out of range, such as 0001-01-01T00:00+01:00. Without
    // one, read_date has already bounded the year.
    if (result.has_offset && (result.micros < MIN_MICROS || result.micros >= END_MICROS))
        return std::nullopt;
    return result;
}

// "2024-01-15 10:00:00,1239+0200" becomes "2024-01-15T08:00:00.123+00:00". Unreadable text is
// reported before a missing offset.
std::string normalize_timestamp(std::string_view text, std::string_view missing_offset_message) {
    const auto parsed = parse_iso8601(text);
    if (!parsed) throw ValueError(UNREADABLE_TIMESTAMP_MESSAGE);
    if (!parsed->has_offset) throw ValueError(std::string(missing_offset_message));
    return canonical_timestamp(parsed->micros);
}

}  // namespace corvane

/*
 * Validates a stop's list of service windows and sums the time they leave open. The sum does no
 * checking of its own and relies on the order that the validation enforces.
 */
#include "time_window.h"

#include <stdexcept>

void trova::checkWindows(std::vector<TimeWindow> const &windows,
                         std::string const &what)
{
    if (windows.size() > MAX_WINDOWS)
        throw std::invalid_argument(what + " has more than "
                                    + std::to_string(MAX_WINDOWS)
                                    + " time windows.");

    for (std::size_t idx = 0; idx != windows.size(); ++idx)
    {
        auto const &window = windows[idx];
        auto const number = std::to_string(idx + 1);
        if (window.early < Duration(0))
            throw std::invalid_argument(what + ": time window " + number
                                        + " starts before 0.");

        if (window.late < window.early)
            throw std::invalid_argument(what + ": time window " + number
                                        + " ends before it starts.");

        checkTimeLimit(window.early, "tw_early");
        // The flag is true for the last window alone, whose end may be unbounded; an earlier end
        // has to leave room for the next start.
        checkTimeLimit(window.late, "tw_late", idx + 1 == windows.size());

        // Comparing neighbours is enough, as earlier passes have ordered the windows before. After
        // 0 to 10, a start at 10 passes and one at 9 throws.
        if (idx != 0 && window.early < windows[idx - 1].late)
            throw std::invalid_argument(
                what + ": time window " + number
                + " starts before the previous one ends; windows must be "
                  "sorted and must not overlap.");
    }
}

trova::Duration trova::openTime(std::vector<TimeWindow> const &windows,
                                Duration early,
                                Duration late)
{
    if (windows.empty())
        return late - early;

    // The windows before the last end before it starts, so their lengths
    // and the last's (perhaps unbounded) one sum without overflow.
    Duration total(0);
    // Windows 0 to 10 and 20 to 35 give 10 + 15 = 25.
    for (auto const &window : windows)
        total += window.late - window.early;
    return total;
}

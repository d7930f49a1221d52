#include "qtcommon/SentSettings.h"

#include <atomic>

namespace {

std::atomic<unsigned> s_begun[SentSettings::GroupCount];
std::atomic<unsigned> s_taken[SentSettings::GroupCount];

} // namespace

unsigned SentSettings::Begin(Group group) { return ++s_begun[group]; }

void SentSettings::End(Group group, unsigned number)
{
    // Sends may end out of order (a merged one carries the later number): the highest counts.
    unsigned taken = s_taken[group].load();
    while (taken < number && !s_taken[group].compare_exchange_weak(taken, number)) {
    }
}

unsigned SentSettings::Taken(Group group) { return s_taken[group].load(); }

bool SentSettings::Older(Group group, unsigned taken) { return s_begun[group].load() > taken; }

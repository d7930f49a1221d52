#pragma once
// What the GUI sent the client daemon, per settings group, and which of those sends the
// daemon has taken. A page changes the shared copy of a group and then sends it: an
// answer the daemon gave before it had taken that send holds older settings than the
// copy, and applied over it the page would act on them (an update button finding no
// access data, a lock opening on a password that was just set). Such an answer is not
// applied; the next one, asked once the daemon has the send, is.
//
// Process-wide, since the message worker and the pages that send on their own (the
// update page) send the same groups. Thread-safe.
class SentSettings {
public:
    enum Group { Config, SigUpdate, SOA, SOD, GroupCount };

    // Before a send of `group` leaves (the copy already holds what it sends): its number.
    static unsigned Begin(Group group);
    // The daemon has taken send `number` of `group`, or it failed (the daemon then keeps
    // what it had, which is as good as taken).
    static void End(Group group, unsigned number);
    // Before asking the daemon for `group`: the sends its answer reflects.
    static unsigned Taken(Group group);
    // Whether an answer asked for when Taken() gave `taken` may be older than a send made
    // since, or still on its way.
    static bool Older(Group group, unsigned taken);
};

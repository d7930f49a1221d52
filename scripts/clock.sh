# Sourced by the scripts that measure time. monotonic_seconds: whole seconds since the
# system started, a clock that setting the date does not move (bash's SECONDS follows the
# date), the measure of every wait and every duration the scripts report.
monotonic_seconds() {
    local uptime rest
    read -r uptime rest </proc/uptime
    echo "${uptime%%.*}"
}

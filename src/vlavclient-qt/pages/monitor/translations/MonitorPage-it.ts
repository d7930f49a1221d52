<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>MonitorPage</name>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Monitor on-access scan is currently disabled. It is recommended to enable the Monitor. Do you want to open the System Preferences now to allow the Veltra system software to be loaded?</source>
        <comment>Message box text</comment>
        <translation>La scansione all&apos;accesso del Monitor è attualmente disattivata. Si consiglia di attivare il Monitor. Vuoi aprire ora le Preferenze di Sistema per consentire il caricamento del software di sistema Veltra?</translation>
    </message>
</context>
<context>
    <name>MonitorPageClass</name>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Stato:</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Attivato</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Disattivato</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>Disattivato fino al prossimo riavvio</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>Disattivato per 5 minuti</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>Disattivato per 10 minuti</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>Disattivato per 15 minuti</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>Disattivato per 30 minuti</translation>
    </message>
    <message>
        <source>Disabled for 1 Hours</source>
        <translation>Disattivato per 1 ora</translation>
    </message>
    <message>
        <source>Disabled for 2 Hours</source>
        <translation>Disattivato per 2 ore</translation>
    </message>
    <message>
        <source>Disabled for 4 Hours</source>
        <translation>Disattivato per 4 ore</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>Il computer è protetto</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>Il computer è a rischio</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Non ancora eseguito.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>Elementi sospetti %1, virus %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>Nessun virus trovato.</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>Non ancora eseguito.</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>Oggi </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>Ieri </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>Stato</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>Il computer è a rischio</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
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
        <source>Disabled for 1 hour</source>
        <translation>Disattivato per 1 ora</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>Disattivato per 2 ore</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>Disattivato per 4 ore</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>Ultima scansione</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>Non ancora eseguito.</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>Esegui ora la scansione del computer</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>Ultimo aggiornamento</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Aggiorna ora</translation>
    </message>
</context>
</TS>

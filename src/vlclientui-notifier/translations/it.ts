<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>DisableMonitorDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>Close</source>
        <comment>Button text</comment>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Application status</comment>
        <translation>In esecuzione</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Application status</comment>
        <translation>Verifica dello stato</translation>
    </message>
    <message>
        <source>Background service stopped</source>
        <comment>Application status</comment>
        <translation>Servizio in background arrestato</translation>
    </message>
    <message>
        <source>Scan server stopped</source>
        <comment>Application status</comment>
        <translation>Server di scansione arrestato</translation>
    </message>
    <message>
        <source>HQS Address</source>
        <comment>Button text</comment>
        <translation>Indirizzo HQS</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <comment>Button text</comment>
        <translation>Contatta l&apos;assistenza</translation>
    </message>
    <message>
        <source>Connected</source>
        <comment>Connection status</comment>
        <translation>Connesso</translation>
    </message>
    <message>
        <source>Not connected</source>
        <comment>Connection status</comment>
        <translation>Non connesso</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Connection status</comment>
        <translation>Verifica dello stato</translation>
    </message>
    <message>
        <source>System Information saved as </source>
        <comment>File for reporting bug</comment>
        <translation>Informazioni di sistema salvate come </translation>
    </message>
    <message>
        <source>The system information could not be saved.</source>
        <comment>File for reporting bug</comment>
        <translation>Impossibile salvare le informazioni di sistema.</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <comment>Legal notice</comment>
        <translation>Tutti i diritti riservati.</translation>
    </message>
</context>
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>About Veltra Security Client</source>
        <translation>Informazioni su Veltra Security Client</translation>
    </message>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versione:</translation>
    </message>
    <message>
        <source>Security Software Status:</source>
        <translation>Stato del software di sicurezza:</translation>
    </message>
    <message>
        <source>Management Server:</source>
        <translation>Server di gestione:</translation>
    </message>
    <message>
        <source>Generate System Info</source>
        <translation>Genera informazioni di sistema</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Contatta l&apos;assistenza</translation>
    </message>
    <message>
        <source>About Source Sans Pro fonts</source>
        <translation>Informazioni sui caratteri Source Sans Pro</translation>
    </message>
    <message>
        <source>About QT</source>
        <translation>Informazioni su Qt</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Only root can change the management server address.</source>
        <comment>Permission notice</comment>
        <translation>Solo root può modificare l&apos;indirizzo del server di gestione.</translation>
    </message>
    <message>
        <source>The management server address is not a valid host name or IPv4 address.</source>
        <comment>Input error</comment>
        <translation>L&apos;indirizzo del server di gestione non è un nome host o un indirizzo IPv4 valido.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Input error</comment>
        <translation>La porta deve essere un numero compreso tra 1 e 65535.</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialogClass</name>
    <message>
        <source>ManagementServer address</source>
        <translation>Indirizzo del server di gestione</translation>
    </message>
    <message>
        <source>Management Server Address:</source>
        <translation>Indirizzo del server di gestione:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Porta:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Verifica connessione</translation>
    </message>
</context>
<context>
    <name>DisableMonitorDialogClass</name>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Disable for 5 minutes</source>
        <translation>Disattiva per 5 minuti</translation>
    </message>
    <message>
        <source>Disable for 10 minutes</source>
        <translation>Disattiva per 10 minuti</translation>
    </message>
    <message>
        <source>Disable for 15 minutes</source>
        <translation>Disattiva per 15 minuti</translation>
    </message>
    <message>
        <source>Disable for 30 minutes</source>
        <translation>Disattiva per 30 minuti</translation>
    </message>
    <message>
        <source>Disable for 1 hour</source>
        <translation>Disattiva per 1 ora</translation>
    </message>
    <message>
        <source>Disable for 2 hours</source>
        <translation>Disattiva per 2 ore</translation>
    </message>
    <message>
        <source>Disable for 4 hours</source>
        <translation>Disattiva per 4 ore</translation>
    </message>
    <message>
        <source>Disable monitor until the next reboot</source>
        <translation>Disattiva il monitor fino al prossimo riavvio</translation>
    </message>
    <message>
        <source>Disable monitor</source>
        <translation>Disattiva il monitor</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open</source>
        <comment>Notification action</comment>
        <translation>Apri</translation>
    </message>
    <message>
        <source>Open %1...</source>
        <comment>System tray action item text</comment>
        <translation>Apri %1...</translation>
    </message>
    <message>
        <source>Software update available</source>
        <comment>System tray action item text</comment>
        <translation>Aggiornamento software disponibile</translation>
    </message>
    <message>
        <source>Status Known</source>
        <comment>System tray action item text</comment>
        <translation>Stato noto</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>System tray action item text</comment>
        <translation>Scansione</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <comment>System tray action item text</comment>
        <translation>Quarantena</translation>
    </message>
    <message>
        <source>Signature Update</source>
        <comment>System tray action item text</comment>
        <translation>Aggiornamento delle firme</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>System tray action item text</comment>
        <translation>Aiuto</translation>
    </message>
    <message>
        <source>About</source>
        <comment>System tray action item text</comment>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Malware detected</source>
        <comment>Notification title</comment>
        <translation>Malware rilevato</translation>
    </message>
    <message>
        <source>File: %1
Action: %2</source>
        <comment>Notification text</comment>
        <translation>File: %1
Azione: %2</translation>
    </message>
    <message>
        <source>Information %1</source>
        <comment>Notification title</comment>
        <translation>Informazioni %1</translation>
    </message>
    <message>
        <source>Update %1</source>
        <comment>Notification title</comment>
        <translation>Aggiornamento %1</translation>
    </message>
    <message>
        <source>%1 is out of date. Click to update.</source>
        <comment>Notification text</comment>
        <translation>%1 non è aggiornato. Fai clic per aggiornarlo.</translation>
    </message>
    <message>
        <source>Uninstall %1</source>
        <comment>Notification title</comment>
        <translation>Disinstallazione %1</translation>
    </message>
    <message>
        <source>Program Uninstall %1 request received, click to uninstall...</source>
        <comment>Notification text</comment>
        <translation>Ricevuta la richiesta di disinstallazione di %1, fai clic per disinstallare...</translation>
    </message>
</context>
<context>
    <name>SystemTrayIcon</name>
    <message>
        <source>Disable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Disattiva il monitor</translation>
    </message>
    <message>
        <source>Enable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Attiva il monitor</translation>
    </message>
</context>
<context>
    <name>VLAVClientNotifierApplication</name>
    <message>
        <source>No connection to HQS</source>
        <comment>Connection status</comment>
        <translation>Nessuna connessione all&apos;HQS</translation>
    </message>
    <message>
        <source>Connected to HQS</source>
        <comment>Connection status</comment>
        <translation>Connesso all&apos;HQS</translation>
    </message>
    <message>
        <source>Monitor is disabled</source>
        <comment>RTP status</comment>
        <translation>Il monitor è disattivato</translation>
    </message>
    <message>
        <source>Vlavclientd is not running</source>
        <comment>Application status</comment>
        <translation>Vlavclientd non è in esecuzione</translation>
    </message>
    <message>
        <source>Scan server is not running</source>
        <comment>Application status</comment>
        <translation>Il server di scansione non è in esecuzione</translation>
    </message>
</context>
</TS>

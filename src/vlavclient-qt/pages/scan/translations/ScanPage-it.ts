<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>ScanPage</name>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>Interrompi</translation>
    </message>
    <message>
        <source>Finish</source>
        <comment>Button text</comment>
        <translation>Fine</translation>
    </message>
    <message>
        <source>No virus found. </source>
        <comment>Scan result</comment>
        <translation>Nessun virus trovato. </translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Button text</comment>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Scan finished. </source>
        <comment>Scan result</comment>
        <translation>Scansione completata. </translation>
    </message>
    <message>
        <source>Start scan</source>
        <comment>Button text</comment>
        <translation>Avvia scansione</translation>
    </message>
    <message>
        <source>Scan aborted. </source>
        <comment>Scan result</comment>
        <translation>Scansione interrotta. </translation>
    </message>
    <message>
        <source>Socket error. </source>
        <comment>Scan result</comment>
        <translation>Errore di connessione. </translation>
    </message>
    <message>
        <source>No running engines. </source>
        <comment>Scan result</comment>
        <translation>Nessun motore in esecuzione. </translation>
    </message>
    <message>
        <source>Preparing for the scan...</source>
        <comment>Scan info</comment>
        <translation>Preparazione della scansione...</translation>
    </message>
    <message>
        <source>Scanning</source>
        <comment>Scan info</comment>
        <translation>Scansione in corso</translation>
    </message>
    <message>
        <source>No file was scanned.</source>
        <comment>Scan result</comment>
        <translation>Nessun file è stato scansionato.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2, total scanned %3</source>
        <comment>Scan result</comment>
        <translation>Rilevamenti sospetti %1, virus %2, totale scansionati %3</translation>
    </message>
    <message>
        <source>No virus found, but %1 of %2 files could not be scanned.</source>
        <comment>Scan result</comment>
        <translation>Nessun virus trovato, ma %1 file su %2 non hanno potuto essere scansionati.</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Button text</comment>
        <translation>Riprendi</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the virus scan?</source>
        <comment>Message text</comment>
        <translation>Interrompere davvero la scansione antivirus?</translation>
    </message>
    <message>
        <source>Are you sure you want to leave the virus without taking any actions?</source>
        <comment>Message box text</comment>
        <translation>Lasciare davvero il virus senza intraprendere alcuna azione?</translation>
    </message>
</context>
<context>
    <name>ScanPageClass</name>
    <message>
        <source>Abort</source>
        <translation>Interrompi</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Opzioni</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scansione</translation>
    </message>
    <message>
        <source>Scan complete system</source>
        <translation>Scansiona l'intero sistema</translation>
    </message>
    <message>
        <source>Scan files/folders</source>
        <translation>Scansiona file/cartelle</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Scansiona le aree di sistema</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Ambito</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>Avvia scansione</translation>
    </message>
    <message>
        <source>Start the previous scan now?</source>
        <translation>Avviare ora la scansione precedente?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
</context>
</TS>

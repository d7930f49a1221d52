<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>FileChooserDialogClass</name>
    <message>
        <source>Please select drives, folders and/or files to scan:</source>
        <translation>Selezionare le unità, le cartelle e/o i file da scansionare:</translation>
    </message>
    <message>
        <source>Drives:</source>
        <translation>Unità:</translation>
    </message>
    <message>
        <source>Content:</source>
        <translation>Contenuto:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Aggiungi</translation>
    </message>
    <message>
        <source>Scan scopes:</source>
        <translation>Ambiti della scansione:</translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation>Rimuovi selezionati</translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation>Rimuovi tutti</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Applica</translation>
    </message>
</context>
<context>
    <name>FileChooserTabClass</name>
    <message>
        <source>Content:</source>
        <translation>Contenuto:</translation>
    </message>
    <message>
        <source>Scan scope:</source>
        <translation>Ambito della scansione:</translation>
    </message>
</context>
<context>
    <name>OptionPasswordDialog</name>
    <message>
        <source>Password input</source>
        <translation>Inserimento password</translation>
    </message>
    <message>
        <source>This feature is protected by the password.</source>
        <translation>Questa funzione è protetta dalla password.</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unknown</source>
        <comment>Malware file status</comment>
        <translation>Sconosciuto</translation>
    </message>
    <message>
        <source>Suspected virus</source>
        <comment>Malware file status</comment>
        <translation>Virus sospetto</translation>
    </message>
    <message>
        <source>Virus found</source>
        <comment>Malware file status</comment>
        <translation>Virus trovato</translation>
    </message>
    <message>
        <source>Virus disinfected</source>
        <comment>Malware file status</comment>
        <translation>Virus disinfettato</translation>
    </message>
    <message>
        <source>Virus disinfection failed</source>
        <comment>Malware file status</comment>
        <translation>Disinfezione del virus non riuscita</translation>
    </message>
    <message>
        <source>Virus file removed</source>
        <comment>Malware file status</comment>
        <translation>File infetto rimosso</translation>
    </message>
    <message>
        <source>Moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Spostato in quarantena</translation>
    </message>
    <message>
        <source>Disinfected and moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Disinfettato e spostato in quarantena</translation>
    </message>
    <message>
        <source>Moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Ripristino dalla quarantena in corso</translation>
    </message>
    <message>
        <source>Moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Ripristinato dalla quarantena</translation>
    </message>
    <message>
        <source>Disinfected and moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Disinfettato, ripristino dalla quarantena in corso</translation>
    </message>
    <message>
        <source>Disinfected and moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Disinfettato e ripristinato dalla quarantena</translation>
    </message>
    <message>
        <source>Error when moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Errore durante il ripristino dalla quarantena</translation>
    </message>
    <message>
        <source>Quarantined file could not be disinfected</source>
        <comment>Malware file status</comment>
        <translation>Impossibile disinfettare il file in quarantena</translation>
    </message>
    <message>
        <source>Quarantined file sent to Veltra</source>
        <comment>Malware file status</comment>
        <translation>File in quarantena inviato a Veltra</translation>
    </message>
    <message>
        <source>Error while sending quarantined file to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Errore durante l&apos;invio del file in quarantena a Veltra</translation>
    </message>
    <message>
        <source>Disinfecting</source>
        <comment>Malware file status</comment>
        <translation>Disinfezione in corso</translation>
    </message>
    <message>
        <source>Moving file to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Spostamento del file in quarantena</translation>
    </message>
    <message>
        <source>Delete file</source>
        <comment>Malware file status</comment>
        <translation>Elimina file</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <comment>Malware file status</comment>
        <translation>Il file non esiste</translation>
    </message>
    <message>
        <source>Mail is infected</source>
        <comment>Malware file status</comment>
        <translation>L&apos;e-mail è infetta</translation>
    </message>
    <message>
        <source>Web Page is infected</source>
        <comment>Malware file status</comment>
        <translation>La pagina web è infetta</translation>
    </message>
    <message>
        <source>Web Page is blocked</source>
        <comment>Malware file status</comment>
        <translation>La pagina web è bloccata</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Malware file status</comment>
        <translation>Avviso</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Malware file status</comment>
        <translation>Errore</translation>
    </message>
    <message>
        <source>Quarantining failed</source>
        <comment>Malware file status</comment>
        <translation>Spostamento in quarantena non riuscito</translation>
    </message>
    <message>
        <source>Error restore path does not exist</source>
        <comment>Malware file status</comment>
        <translation>Errore: il percorso di ripristino non esiste</translation>
    </message>
    <message>
        <source>Action error</source>
        <comment>Malware file status</comment>
        <translation>Errore dell&apos;azione</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBoxYesNo</name>
    <message>
        <source>Dialog</source>
        <translation>Finestra di dialogo</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
</TS>

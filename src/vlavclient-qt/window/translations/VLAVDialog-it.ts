<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>VLAVDialog</name>
    <message>
        <source>Click the lock to prevent changes</source>
        <comment>To lock</comment>
        <translation>Fai clic sul lucchetto per impedire le modifiche</translation>
    </message>
    <message>
        <source>Only an administrator can change these settings</source>
        <comment>Lock disabled</comment>
        <translation>Solo un amministratore può modificare queste impostazioni</translation>
    </message>
    <message>
        <source>Click the lock to make changes</source>
        <comment>To unlock</comment>
        <translation>Fai clic sul lucchetto per apportare modifiche</translation>
    </message>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A scan is still running. please cancel or finish it first.</source>
        <comment>Message box text</comment>
        <translation>Una scansione è ancora in corso. Annullala o attendi che termini.</translation>
    </message>
    <message>
        <source>Successfully updated and the Veltra Security Client requires restart.</source>
        <comment>Message box text</comment>
        <translation>L&apos;aggiornamento è riuscito e Veltra Security Client deve essere riavviato.</translation>
    </message>
    <message>
        <source>Do you want to quit it?</source>
        <comment>Message box text</comment>
        <translation>Vuoi chiuderlo?</translation>
    </message>
</context>
<context>
    <name>VLAVDialogClass</name>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Click the lock to allow changes</source>
        <translation>Fai clic sul lucchetto per consentire le modifiche</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stato</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Monitor settings</source>
        <translation>Impostazioni del monitor</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scansione</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aggiorna</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantena</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Registro</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Attività</translation>
    </message>
    <message>
        <source>Task scheduler</source>
        <translation>Pianificazione attività</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>User interface settings</source>
        <translation>Impostazioni dell&apos;interfaccia</translation>
    </message>
    <message>
        <source>Repeat scan</source>
        <translation>Ripeti scansione</translation>
    </message>
</context>
</TS>

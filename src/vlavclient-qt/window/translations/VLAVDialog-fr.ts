<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>VLAVDialog</name>
    <message>
        <source>Click the lock to prevent changes</source>
        <comment>To lock</comment>
        <translation>Cliquez sur le cadenas pour empêcher les modifications</translation>
    </message>
    <message>
        <source>Only an administrator can change these settings</source>
        <comment>Lock disabled</comment>
        <translation>Seul un administrateur peut modifier ces paramètres</translation>
    </message>
    <message>
        <source>Click the lock to make changes</source>
        <comment>To unlock</comment>
        <translation>Cliquez sur le cadenas pour apporter des modifications</translation>
    </message>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A scan is still running. please cancel or finish it first.</source>
        <comment>Message box text</comment>
        <translation>Une analyse est encore en cours. Veuillez d&apos;abord l&apos;annuler ou la terminer.</translation>
    </message>
    <message>
        <source>Successfully updated and the Veltra Security Client requires restart.</source>
        <comment>Message box text</comment>
        <translation>La mise à jour a réussi et le Veltra Security Client doit être redémarré.</translation>
    </message>
    <message>
        <source>Do you want to quit it?</source>
        <comment>Message box text</comment>
        <translation>Voulez-vous le quitter ?</translation>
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
        <translation>Cliquez sur le cadenas pour autoriser les modifications</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Moniteur</translation>
    </message>
    <message>
        <source>Monitor settings</source>
        <translation>Paramètres du moniteur</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Mise à jour</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantaine</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Tâche</translation>
    </message>
    <message>
        <source>Task scheduler</source>
        <translation>Planificateur de tâches</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>User interface settings</source>
        <translation>Paramètres de l&apos;interface</translation>
    </message>
    <message>
        <source>Repeat scan</source>
        <translation>Répéter l&apos;analyse</translation>
    </message>
</context>
</TS>

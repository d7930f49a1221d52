<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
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
        <translation>L&apos;analyse à l&apos;accès du Moniteur est actuellement désactivée. Il est recommandé d&apos;activer le Moniteur. Voulez-vous ouvrir maintenant les Préférences Système pour autoriser le chargement du logiciel système Veltra ?</translation>
    </message>
</context>
<context>
    <name>MonitorPageClass</name>
    <message>
        <source>Monitor</source>
        <translation>Moniteur</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>État :</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Activé</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>Désactivé jusqu&apos;au prochain redémarrage</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>Désactivé pendant 5 minutes</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>Désactivé pendant 10 minutes</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>Désactivé pendant 15 minutes</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>Désactivé pendant 30 minutes</translation>
    </message>
    <message>
        <source>Disabled for 1 Hours</source>
        <translation>Désactivé pendant 1 heure</translation>
    </message>
    <message>
        <source>Disabled for 2 Hours</source>
        <translation>Désactivé pendant 2 heures</translation>
    </message>
    <message>
        <source>Disabled for 4 Hours</source>
        <translation>Désactivé pendant 4 heures</translation>
    </message>
</context>
</TS>

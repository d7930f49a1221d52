<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>Votre ordinateur est protégé</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>Votre ordinateur est en danger</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Pas encore effectué.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>Éléments suspects %1, virus %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>Aucun virus trouvé.</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>Pas encore effectué.</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>Aujourd&apos;hui </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>Hier </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>Votre ordinateur est en danger</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Moniteur</translation>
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
        <source>Disabled for 1 hour</source>
        <translation>Désactivé pendant 1 heure</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>Désactivé pendant 2 heures</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>Désactivé pendant 4 heures</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>Dernière analyse</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>Pas encore effectué.</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>Analyser l&apos;ordinateur maintenant</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>Dernière mise à jour</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Mettre à jour maintenant</translation>
    </message>
</context>
</TS>

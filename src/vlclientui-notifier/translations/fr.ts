<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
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
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>Close</source>
        <comment>Button text</comment>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Application status</comment>
        <translation>En cours</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Application status</comment>
        <translation>Vérification de l&apos;état</translation>
    </message>
    <message>
        <source>Background service stopped</source>
        <comment>Application status</comment>
        <translation>Service d&apos;arrière-plan arrêté</translation>
    </message>
    <message>
        <source>Scan server stopped</source>
        <comment>Application status</comment>
        <translation>Serveur d&apos;analyse arrêté</translation>
    </message>
    <message>
        <source>HQS Address</source>
        <comment>Button text</comment>
        <translation>Adresse du HQS</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <comment>Button text</comment>
        <translation>Contacter le support</translation>
    </message>
    <message>
        <source>Connected</source>
        <comment>Connection status</comment>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Not connected</source>
        <comment>Connection status</comment>
        <translation>Non connecté</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Connection status</comment>
        <translation>Vérification de l&apos;état</translation>
    </message>
    <message>
        <source>System Information saved as </source>
        <comment>File for reporting bug</comment>
        <translation>Informations système enregistrées sous </translation>
    </message>
    <message>
        <source>The system information could not be saved.</source>
        <comment>File for reporting bug</comment>
        <translation>Les informations système n&apos;ont pas pu être enregistrées.</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <comment>Legal notice</comment>
        <translation>Tous droits réservés.</translation>
    </message>
</context>
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>About Veltra Security Client</source>
        <translation>À propos de Veltra Security Client</translation>
    </message>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Security Software Status:</source>
        <translation>État du logiciel de sécurité :</translation>
    </message>
    <message>
        <source>Management Server:</source>
        <translation>Serveur d&apos;administration :</translation>
    </message>
    <message>
        <source>Generate System Info</source>
        <translation>Générer les informations système</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Contacter le support</translation>
    </message>
    <message>
        <source>About Source Sans Pro fonts</source>
        <translation>À propos des polices Source Sans Pro</translation>
    </message>
    <message>
        <source>About QT</source>
        <translation>À propos de Qt</translation>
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
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Only root can change the management server address.</source>
        <comment>Permission notice</comment>
        <translation>Seul root peut modifier l&apos;adresse du serveur d&apos;administration.</translation>
    </message>
    <message>
        <source>The management server address is not a valid host name or IPv4 address.</source>
        <comment>Input error</comment>
        <translation>L&apos;adresse du serveur d&apos;administration n&apos;est ni un nom d&apos;hôte ni une adresse IPv4 valide.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Input error</comment>
        <translation>Le port doit être un nombre compris entre 1 et 65535.</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialogClass</name>
    <message>
        <source>ManagementServer address</source>
        <translation>Adresse du serveur d&apos;administration</translation>
    </message>
    <message>
        <source>Management Server Address:</source>
        <translation>Adresse du serveur d&apos;administration :</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port :</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Tester la connexion</translation>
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
        <translation>Désactiver pendant 5 minutes</translation>
    </message>
    <message>
        <source>Disable for 10 minutes</source>
        <translation>Désactiver pendant 10 minutes</translation>
    </message>
    <message>
        <source>Disable for 15 minutes</source>
        <translation>Désactiver pendant 15 minutes</translation>
    </message>
    <message>
        <source>Disable for 30 minutes</source>
        <translation>Désactiver pendant 30 minutes</translation>
    </message>
    <message>
        <source>Disable for 1 hour</source>
        <translation>Désactiver pendant 1 heure</translation>
    </message>
    <message>
        <source>Disable for 2 hours</source>
        <translation>Désactiver pendant 2 heures</translation>
    </message>
    <message>
        <source>Disable for 4 hours</source>
        <translation>Désactiver pendant 4 heures</translation>
    </message>
    <message>
        <source>Disable monitor until the next reboot</source>
        <translation>Désactiver le moniteur jusqu&apos;au prochain redémarrage</translation>
    </message>
    <message>
        <source>Disable monitor</source>
        <translation>Désactiver le moniteur</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open</source>
        <comment>Notification action</comment>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Open %1...</source>
        <comment>System tray action item text</comment>
        <translation>Ouvrir %1...</translation>
    </message>
    <message>
        <source>Software update available</source>
        <comment>System tray action item text</comment>
        <translation>Mise à jour logicielle disponible</translation>
    </message>
    <message>
        <source>Status Known</source>
        <comment>System tray action item text</comment>
        <translation>État connu</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>System tray action item text</comment>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <comment>System tray action item text</comment>
        <translation>Quarantaine</translation>
    </message>
    <message>
        <source>Signature Update</source>
        <comment>System tray action item text</comment>
        <translation>Mise à jour des signatures</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>System tray action item text</comment>
        <translation>Aide</translation>
    </message>
    <message>
        <source>About</source>
        <comment>System tray action item text</comment>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Malware detected</source>
        <comment>Notification title</comment>
        <translation>Logiciel malveillant détecté</translation>
    </message>
    <message>
        <source>File: %1
Action: %2</source>
        <comment>Notification text</comment>
        <translation>Fichier : %1
Action : %2</translation>
    </message>
    <message>
        <source>Information %1</source>
        <comment>Notification title</comment>
        <translation>Information %1</translation>
    </message>
    <message>
        <source>Update %1</source>
        <comment>Notification title</comment>
        <translation>Mise à jour %1</translation>
    </message>
    <message>
        <source>%1 is out of date. Click to update.</source>
        <comment>Notification text</comment>
        <translation>%1 n&apos;est pas à jour. Cliquez pour le mettre à jour.</translation>
    </message>
    <message>
        <source>Uninstall %1</source>
        <comment>Notification title</comment>
        <translation>Désinstallation %1</translation>
    </message>
    <message>
        <source>Program Uninstall %1 request received, click to uninstall...</source>
        <comment>Notification text</comment>
        <translation>Demande de désinstallation de %1 reçue, cliquez pour désinstaller...</translation>
    </message>
</context>
<context>
    <name>SystemTrayIcon</name>
    <message>
        <source>Disable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Désactiver le moniteur</translation>
    </message>
    <message>
        <source>Enable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Activer le moniteur</translation>
    </message>
</context>
<context>
    <name>VLAVClientNotifierApplication</name>
    <message>
        <source>No connection to HQS</source>
        <comment>Connection status</comment>
        <translation>Pas de connexion au HQS</translation>
    </message>
    <message>
        <source>Connected to HQS</source>
        <comment>Connection status</comment>
        <translation>Connecté au HQS</translation>
    </message>
    <message>
        <source>Monitor is disabled</source>
        <comment>RTP status</comment>
        <translation>Le moniteur est désactivé</translation>
    </message>
    <message>
        <source>Vlavclientd is not running</source>
        <comment>Application status</comment>
        <translation>Vlavclientd n&apos;est pas en cours d&apos;exécution</translation>
    </message>
    <message>
        <source>Scan server is not running</source>
        <comment>Application status</comment>
        <translation>Le serveur d&apos;analyse n&apos;est pas en cours d&apos;exécution</translation>
    </message>
</context>
</TS>

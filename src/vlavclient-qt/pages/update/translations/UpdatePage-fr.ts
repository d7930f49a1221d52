<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>UpdatePage</name>
    <message>
        <source>Error - Update is not allowed</source>
        <comment>Update status</comment>
        <translation>Erreur – mise à jour non autorisée</translation>
    </message>
    <message>
        <source>Error - Update is not allowed in this country</source>
        <comment>Update status</comment>
        <translation>Erreur – mise à jour non autorisée dans ce pays</translation>
    </message>
    <message>
        <source>Error - authentication failed</source>
        <comment>Update status</comment>
        <translation>Erreur – échec de l'authentification</translation>
    </message>
    <message>
        <source>Error - signature UpToDate</source>
        <comment>Update status</comment>
        <translation>Erreur – signatures déjà à jour</translation>
    </message>
    <message>
        <source>Error by database operation</source>
        <comment>Update status</comment>
        <translation>Erreur lors d'une opération sur la base de données</translation>
    </message>
    <message>
        <source>Error while loading files</source>
        <comment>Update status</comment>
        <translation>Erreur lors du chargement des fichiers</translation>
    </message>
    <message>
        <source>Error while opening database</source>
        <comment>Update status</comment>
        <translation>Erreur lors de l'ouverture de la base de données</translation>
    </message>
    <message>
        <source>Error while opening file</source>
        <comment>Update status</comment>
        <translation>Erreur lors de l'ouverture du fichier</translation>
    </message>
    <message>
        <source>Error while processing update</source>
        <comment>Update status</comment>
        <translation>Erreur lors du traitement de la mise à jour</translation>
    </message>
    <message>
        <source>Error, because login data deleted</source>
        <comment>Update status</comment>
        <translation>Erreur : les données d'accès ont été supprimées</translation>
    </message>
    <message>
        <source>Error, invalid instruction</source>
        <comment>Update status</comment>
        <translation>Erreur : instruction non valide</translation>
    </message>
    <message>
        <source>Error, invalid login data</source>
        <comment>Update status</comment>
        <translation>Erreur : données d'accès non valides</translation>
    </message>
    <message>
        <source>Error, invalid parameter</source>
        <comment>Update status</comment>
        <translation>Erreur : paramètre non valide</translation>
    </message>
    <message>
        <source>Finished successfully</source>
        <comment>Update status</comment>
        <translation>Terminée avec succès</translation>
    </message>
    <message>
        <source>No update files on server</source>
        <comment>Update status</comment>
        <translation>Aucun fichier de mise à jour sur le serveur</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Pas encore effectuée.</translation>
    </message>
    <message>
        <source>Program updates are not installed from this page on this system.</source>
        <comment>Update status</comment>
        <translation>Sur ce système, les mises à jour du programme ne s'installent pas depuis cette page.</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Update status</comment>
        <translation>En cours</translation>
    </message>
    <message>
        <source>Updating ...</source>
        <comment>Update status</comment>
        <translation>Mise à jour...</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Message box text</comment>
        <translation>Le port doit être un nombre compris entre 1 et 65535.</translation>
    </message>
    <message>
        <source>No proxy settings</source>
        <comment>Connection info</comment>
        <translation>Aucun paramètre de proxy</translation>
    </message>
    <message>
        <source>Using access data from HQS</source>
        <comment>Connection info</comment>
        <translation>Données d'accès du ManagementServer</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Update status</comment>
        <translation>Aujourd'hui </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Update status</comment>
        <translation>Hier </translation>
    </message>
</context>
<context>
    <name>UpdatePageClass</name>
    <message>
        <source>Access data</source>
        <translation>Données d'accès</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Quotidien</translation>
    </message>
    <message>
        <source>Do not use access data from ManagementServer</source>
        <translation>Ne pas utiliser les données d'accès du ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer</source>
        <translation>Télécharger les mises à jour des signatures depuis le ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer,
or independently if no connection to ManagementServer can
be established.</source>
        <translation>Télécharger les mises à jour des signatures depuis le ManagementServer,
ou de manière autonome si aucune connexion au ManagementServer
ne peut être établie.</translation>
    </message>
    <message>
        <source>Download virus signature updates independently</source>
        <translation>Télécharger les mises à jour des signatures de manière autonome</translation>
    </message>
    <message>
        <source>Engine A:</source>
        <translation>Moteur A :</translation>
    </message>
    <message>
        <source>Engine B:</source>
        <translation>Moteur B :</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulaire</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Hôte :</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Toutes les heures</translation>
    </message>
    <message>
        <source>Last update:</source>
        <translation>Dernière mise à jour :</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>Manuellement</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Non disponible</translation>
    </message>
    <message>
        <source>Not yet done</source>
        <translation>Pas encore effectuée</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port :</translation>
    </message>
    <message>
        <source>Program update</source>
        <translation>Mise à jour du programme</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Serveur proxy</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Planification</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Update Source</source>
        <translation>Source de mise à jour</translation>
    </message>
    <message>
        <source>Use proxy server</source>
        <translation>Utiliser un serveur proxy</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d'utilisateur :</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Virus signature update</source>
        <translation>Mettre à jour les signatures</translation>
    </message>
</context>
</TS>

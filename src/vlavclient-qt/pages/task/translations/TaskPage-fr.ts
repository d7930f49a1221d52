<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>Ajouter un dossier...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>Étendue</translation>
    </message>
</context>
<context>
    <name>TaskEditDialog</name>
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
    <name>TaskEditDialogClass</name>
    <message>
        <source>All files</source>
        <translation>Tous les fichiers</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>Autoriser l'utilisateur à suspendre ou annuler l'analyse</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>Les deux moteurs – performances optimisées (recommandé)</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Quotidien</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Boîte de dialogue</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Désinfecter</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>Archives de courrier électronique</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>Types de fichiers :</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Vendredi</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Groupe</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristique</translation>
    </message>
    <message>
        <source>High (short scan time)</source>
        <translation>Haute (analyse courte)</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Toutes les heures</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>En cas d'échec de la désinfection :</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>Nom de la tâche :</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Journaliser uniquement</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>Basse (analyse longue)</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>Moyenne (analyse de durée moyenne)</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Lundi</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensuel</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>Mettre le fichier en quarantaine</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>Avertir l'utilisateur lorsqu'un virus est trouvé</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>Au démarrage du système</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>Moteur A uniquement (détection : très bonne / performances : très bonnes)</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>Moteur B uniquement (détection : bonne / performances : optimales)</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Uniquement les programmes et les documents</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantaine</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>Réaction aux archives infectées :</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>Réaction aux fichiers infectés :</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>Supprimer le fichier infecté</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>Signaler la progression au ManagementServer toutes les 2 minutes</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samedi</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>Rechercher les numéroteurs, logiciels espions, publicitaires et à risque</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>Rechercher les rootkits</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>Analyser les disques durs locaux</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>Analyser la mémoire et le démarrage automatique</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>Analyser les dossiers suivants :</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Analyseur</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>Priorité de l'analyse :</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Planification</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Étendue</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Shut down client after scan job</source>
        <translation>Arrêter l'ordinateur après l'analyse</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>Lancer la tâche après le démarrage du système</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Dimanche</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>Zones système</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Jeudi</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Mardi</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>Utiliser tous les processeurs disponibles (analyse courte, charge élevée)</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>Moteurs utilisés :</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>Utiliser une date de début</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mercredi</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Hebdomadaire</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>jour du mois</translation>
    </message>
    <message>
        <source>each</source>
        <translation>chaque</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>minute(s) après l'heure pile</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>Une fois</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>Toutes les heures</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>Quotidien</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>Hebdomadaire</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>Mensuel</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>Démarrage du système</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>en attente</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>terminée</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>erreur</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>exécutée</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>exécuter maintenant</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>annulée</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>arrêtée</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>suppression</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>en cours</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>Scan info</comment>
        <translation>Type</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>État</translation>
    </message>
    <message>
        <source>Last execution</source>
        <comment>Scan info</comment>
        <translation>Dernière exécution</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>Intervalle</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>Périodicité</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>Étendue</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>Tâches du ManagementServer</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>Tâches locales</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>unique</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>périodique</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>Arrêter la tâche</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>Lancer la tâche</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>Ajouter une tâche</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Boîte de dialogue</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>Modifier la tâche</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>Supprimer la tâche</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>Lancer la tâche</translation>
    </message>
</context>
</TS>

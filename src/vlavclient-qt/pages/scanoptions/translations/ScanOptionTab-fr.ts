<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>Tous les types de fichiers</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>Journaliser uniquement</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Désinfecter</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>Mettre en quarantaine</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>Demander à l'utilisateur</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>Uniquement les programmes et les documents</translation>
    </message>
</context>
<context>
    <name>ScanOptionDisplayTabClass</name>
    <message>
        <source>Exceptions</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Types de fichiers</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulaire</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristique</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignorer les archives de plus de</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignorer les fichiers de plus de</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Réaction aux archives infectées</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Réaction aux fichiers infectés</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Analyser les archives</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Analyser les zones système</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>Bloquer l'accès au fichier</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Désinfecter</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>Mettre en quarantaine</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>Avancé</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>Tous les types de fichiers</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Désinfecter</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Types de fichiers</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulaire</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristique</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignorer les archives de plus de</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignorer les fichiers de plus de</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Journaliser uniquement</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>Mettre en quarantaine</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Uniquement les programmes et les documents</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Réaction aux archives infectées</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Réaction aux fichiers infectés</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Analyser les archives</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>Analyser les lecteurs réseau</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Analyser les zones système</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>Ko</translation>
    </message>
</context>
</TS>

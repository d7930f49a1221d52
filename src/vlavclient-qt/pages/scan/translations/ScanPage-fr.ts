<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>ScanPage</name>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>Interrompre</translation>
    </message>
    <message>
        <source>Finish</source>
        <comment>Button text</comment>
        <translation>Terminer</translation>
    </message>
    <message>
        <source>No virus found. </source>
        <comment>Scan result</comment>
        <translation>Aucun virus trouvé. </translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Button text</comment>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Scan finished. </source>
        <comment>Scan result</comment>
        <translation>Analyse terminée. </translation>
    </message>
    <message>
        <source>Start scan</source>
        <comment>Button text</comment>
        <translation>Lancer l'analyse</translation>
    </message>
    <message>
        <source>Scan aborted. </source>
        <comment>Scan result</comment>
        <translation>Analyse interrompue. </translation>
    </message>
    <message>
        <source>Socket error. </source>
        <comment>Scan result</comment>
        <translation>Erreur de connexion. </translation>
    </message>
    <message>
        <source>No running engines. </source>
        <comment>Scan result</comment>
        <translation>Aucun moteur en cours d'exécution. </translation>
    </message>
    <message>
        <source>Preparing for the scan...</source>
        <comment>Scan info</comment>
        <translation>Préparation de l'analyse...</translation>
    </message>
    <message>
        <source>Scanning</source>
        <comment>Scan info</comment>
        <translation>Analyse en cours</translation>
    </message>
    <message>
        <source>No file was scanned.</source>
        <comment>Scan result</comment>
        <translation>Aucun fichier n'a été analysé.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2, total scanned %3</source>
        <comment>Scan result</comment>
        <translation>Éléments suspects %1, virus %2, total analysé %3</translation>
    </message>
    <message>
        <source>No virus found, but %1 of %2 files could not be scanned.</source>
        <comment>Scan result</comment>
        <translation>Aucun virus trouvé, mais %1 fichiers sur %2 n'ont pas pu être analysés.</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Button text</comment>
        <translation>Reprendre</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the virus scan?</source>
        <comment>Message text</comment>
        <translation>Voulez-vous vraiment interrompre l'analyse antivirus ?</translation>
    </message>
    <message>
        <source>Are you sure you want to leave the virus without taking any actions?</source>
        <comment>Message box text</comment>
        <translation>Voulez-vous vraiment laisser le virus sans rien faire ?</translation>
    </message>
</context>
<context>
    <name>ScanPageClass</name>
    <message>
        <source>Abort</source>
        <translation>Interrompre</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Scan complete system</source>
        <translation>Analyser tout le système</translation>
    </message>
    <message>
        <source>Scan files/folders</source>
        <translation>Analyser des fichiers/dossiers</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Analyser les zones système</translation>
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
        <source>Start scan</source>
        <translation>Lancer l'analyse</translation>
    </message>
    <message>
        <source>Start the previous scan now?</source>
        <translation>Lancer maintenant l'analyse précédente ?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
</context>
</TS>

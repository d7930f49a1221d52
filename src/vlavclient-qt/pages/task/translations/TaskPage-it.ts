<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>Aggiungi cartella...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>Ambito</translation>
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
        <translation>Annulla</translation>
    </message>
</context>
<context>
    <name>TaskEditDialogClass</name>
    <message>
        <source>All files</source>
        <translation>Tutti i file</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>Consenti all'utente di sospendere o annullare la scansione</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Archivi</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>Entrambi i motori - prestazioni ottimizzate (consigliato)</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Giornaliera</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Finestra</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Disinfetta</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>Archivi di posta elettronica</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>Tipi di file:</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Venerdì</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppo</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Euristica</translation>
    </message>
    <message>
        <source>High (short scan time)</source>
        <translation>Alta (scansione breve)</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Ogni ora</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>Se la disinfezione non riesce:</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>Nome dell'attività:</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Solo registrare</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>Bassa (scansione lunga)</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>Media (scansione di durata media)</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Lunedì</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensile</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>Sposta il file in quarantena</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>Avvisa l'utente quando viene trovato un virus</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>All'avvio del sistema</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>Solo motore A (rilevamento: ottimo / prestazioni: ottime)</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>Solo motore B (rilevamento: buono / prestazioni: ottimali)</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Solo file di programma e documenti</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantena</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>Reazione agli archivi infetti:</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>Reazione ai file infetti:</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>Rimuovi il file infetto</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>Segnala l'avanzamento al ManagementServer ogni 2 minuti</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Sabato</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>Cerca dialer, spyware, adware e riskware</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>Cerca rootkit</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>Scansiona i dischi rigidi locali</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>Scansiona memoria ed esecuzione automatica</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>Scansiona le cartelle seguenti:</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>Priorità della scansione:</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Pianificazione</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Ambito</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>Shut down client after scan job</source>
        <translation>Spegni il computer dopo la scansione</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>Avvia l'attività dopo l'avvio del sistema</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Domenica</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>Aree di sistema</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Giovedì</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Martedì</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>Usa tutte le CPU disponibili (scansione breve, carico elevato)</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>Motori da usare:</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>Usa la data di inizio</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mercoledì</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Settimanale</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>giorno del mese</translation>
    </message>
    <message>
        <source>each</source>
        <translation>ogni</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>minuto/i dopo l'ora esatta</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>Una volta</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>Ogni ora</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>Giornaliera</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>Settimanale</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>Mensile</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>Avvio del sistema</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>Sconosciuto</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>in attesa</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>completata</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>errore</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>eseguita</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>esegui ora</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>annullata</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>arrestata</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>rimozione</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>in esecuzione</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>Scan info</comment>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Stato</translation>
    </message>
    <message>
        <source>Last execution</source>
        <comment>Scan info</comment>
        <translation>Ultima esecuzione</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>Intervallo</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>Periodicità</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>Ambito</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>Attività del ManagementServer</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>Attività locali</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>singola</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>periodica</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>Arresta attività</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>Avvia attività</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>Aggiungi attività</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Finestra</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>Modifica attività</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>Rimuovi attività</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>Avvia attività</translation>
    </message>
</context>
</TS>

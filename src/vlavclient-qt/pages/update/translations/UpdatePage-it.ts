<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>UpdatePage</name>
    <message>
        <source>Error - Update is not allowed</source>
        <comment>Update status</comment>
        <translation>Errore - aggiornamento non consentito</translation>
    </message>
    <message>
        <source>Error - Update is not allowed in this country</source>
        <comment>Update status</comment>
        <translation>Errore - aggiornamento non consentito in questo paese</translation>
    </message>
    <message>
        <source>Error - authentication failed</source>
        <comment>Update status</comment>
        <translation>Errore - autenticazione non riuscita</translation>
    </message>
    <message>
        <source>Error - signature UpToDate</source>
        <comment>Update status</comment>
        <translation>Errore - firme già aggiornate</translation>
    </message>
    <message>
        <source>Error by database operation</source>
        <comment>Update status</comment>
        <translation>Errore durante un'operazione sul database</translation>
    </message>
    <message>
        <source>Error while loading files</source>
        <comment>Update status</comment>
        <translation>Errore durante il caricamento dei file</translation>
    </message>
    <message>
        <source>Error while opening database</source>
        <comment>Update status</comment>
        <translation>Errore durante l'apertura del database</translation>
    </message>
    <message>
        <source>Error while opening file</source>
        <comment>Update status</comment>
        <translation>Errore durante l'apertura del file</translation>
    </message>
    <message>
        <source>Error while processing update</source>
        <comment>Update status</comment>
        <translation>Errore durante l'elaborazione dell'aggiornamento</translation>
    </message>
    <message>
        <source>Error, because login data deleted</source>
        <comment>Update status</comment>
        <translation>Errore: i dati di accesso sono stati eliminati</translation>
    </message>
    <message>
        <source>Error, invalid instruction</source>
        <comment>Update status</comment>
        <translation>Errore: istruzione non valida</translation>
    </message>
    <message>
        <source>Error, invalid login data</source>
        <comment>Update status</comment>
        <translation>Errore: dati di accesso non validi</translation>
    </message>
    <message>
        <source>Error, invalid parameter</source>
        <comment>Update status</comment>
        <translation>Errore: parametro non valido</translation>
    </message>
    <message>
        <source>Finished successfully</source>
        <comment>Update status</comment>
        <translation>Completato correttamente</translation>
    </message>
    <message>
        <source>No update files on server</source>
        <comment>Update status</comment>
        <translation>Nessun file di aggiornamento sul server</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Non ancora eseguito.</translation>
    </message>
    <message>
        <source>Program updates are not installed from this page on this system.</source>
        <comment>Update status</comment>
        <translation>Su questo sistema gli aggiornamenti del programma non vengono installati da questa pagina.</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Update status</comment>
        <translation>In esecuzione</translation>
    </message>
    <message>
        <source>Updating ...</source>
        <comment>Update status</comment>
        <translation>Aggiornamento in corso...</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Message box text</comment>
        <translation>La porta deve essere un numero da 1 a 65535.</translation>
    </message>
    <message>
        <source>No proxy settings</source>
        <comment>Connection info</comment>
        <translation>Nessuna impostazione proxy</translation>
    </message>
    <message>
        <source>Using access data from HQS</source>
        <comment>Connection info</comment>
        <translation>Dati di accesso dal ManagementServer</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Update status</comment>
        <translation>Oggi </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Update status</comment>
        <translation>Ieri </translation>
    </message>
</context>
<context>
    <name>UpdatePageClass</name>
    <message>
        <source>Access data</source>
        <translation>Dati di accesso</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Giornaliera</translation>
    </message>
    <message>
        <source>Do not use access data from ManagementServer</source>
        <translation>Non usare i dati di accesso del ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer</source>
        <translation>Scarica gli aggiornamenti delle firme dal ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer,
or independently if no connection to ManagementServer can
be established.</source>
        <translation>Scarica gli aggiornamenti delle firme dal ManagementServer,
oppure in modo autonomo se non è possibile stabilire
una connessione al ManagementServer.</translation>
    </message>
    <message>
        <source>Download virus signature updates independently</source>
        <translation>Scarica gli aggiornamenti delle firme in modo autonomo</translation>
    </message>
    <message>
        <source>Engine A:</source>
        <translation>Motore A:</translation>
    </message>
    <message>
        <source>Engine B:</source>
        <translation>Motore B:</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Modulo</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Ogni ora</translation>
    </message>
    <message>
        <source>Last update:</source>
        <translation>Ultimo aggiornamento:</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>Manualmente</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Non disponibile</translation>
    </message>
    <message>
        <source>Not yet done</source>
        <translation>Non ancora eseguito</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Porta:</translation>
    </message>
    <message>
        <source>Program update</source>
        <translation>Aggiornamento del programma</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Server proxy</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Ripristina</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Pianificazione</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message>
        <source>Update Source</source>
        <translation>Origine degli aggiornamenti</translation>
    </message>
    <message>
        <source>Use proxy server</source>
        <translation>Usa server proxy</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nome utente:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versione:</translation>
    </message>
    <message>
        <source>Virus signature update</source>
        <translation>Aggiorna firme antivirus</translation>
    </message>
</context>
</TS>

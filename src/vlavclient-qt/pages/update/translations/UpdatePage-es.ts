<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>UpdatePage</name>
    <message>
        <source>Error - Update is not allowed</source>
        <comment>Update status</comment>
        <translation>Error: actualización no permitida</translation>
    </message>
    <message>
        <source>Error - Update is not allowed in this country</source>
        <comment>Update status</comment>
        <translation>Error: actualización no permitida en este país</translation>
    </message>
    <message>
        <source>Error - authentication failed</source>
        <comment>Update status</comment>
        <translation>Error: autenticación fallida</translation>
    </message>
    <message>
        <source>Error - signature UpToDate</source>
        <comment>Update status</comment>
        <translation>Error: firmas ya actualizadas</translation>
    </message>
    <message>
        <source>Error by database operation</source>
        <comment>Update status</comment>
        <translation>Error en una operación de la base de datos</translation>
    </message>
    <message>
        <source>Error while loading files</source>
        <comment>Update status</comment>
        <translation>Error al cargar los archivos</translation>
    </message>
    <message>
        <source>Error while opening database</source>
        <comment>Update status</comment>
        <translation>Error al abrir la base de datos</translation>
    </message>
    <message>
        <source>Error while opening file</source>
        <comment>Update status</comment>
        <translation>Error al abrir el archivo</translation>
    </message>
    <message>
        <source>Error while processing update</source>
        <comment>Update status</comment>
        <translation>Error al procesar la actualización</translation>
    </message>
    <message>
        <source>Error, because login data deleted</source>
        <comment>Update status</comment>
        <translation>Error: se eliminaron los datos de acceso</translation>
    </message>
    <message>
        <source>Error, invalid instruction</source>
        <comment>Update status</comment>
        <translation>Error: instrucción no válida</translation>
    </message>
    <message>
        <source>Error, invalid login data</source>
        <comment>Update status</comment>
        <translation>Error: datos de acceso no válidos</translation>
    </message>
    <message>
        <source>Error, invalid parameter</source>
        <comment>Update status</comment>
        <translation>Error: parámetro no válido</translation>
    </message>
    <message>
        <source>Finished successfully</source>
        <comment>Update status</comment>
        <translation>Finalizada correctamente</translation>
    </message>
    <message>
        <source>No update files on server</source>
        <comment>Update status</comment>
        <translation>No hay archivos de actualización en el servidor</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Aún no realizada.</translation>
    </message>
    <message>
        <source>Program updates are not installed from this page on this system.</source>
        <comment>Update status</comment>
        <translation>En este sistema, las actualizaciones del programa no se instalan desde esta página.</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Update status</comment>
        <translation>En ejecución</translation>
    </message>
    <message>
        <source>Updating ...</source>
        <comment>Update status</comment>
        <translation>Actualizando...</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Message box text</comment>
        <translation>El puerto debe ser un número entre 1 y 65535.</translation>
    </message>
    <message>
        <source>No proxy settings</source>
        <comment>Connection info</comment>
        <translation>Sin configuración de proxy</translation>
    </message>
    <message>
        <source>Using access data from HQS</source>
        <comment>Connection info</comment>
        <translation>Datos de acceso del ManagementServer</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Update status</comment>
        <translation>Hoy </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Update status</comment>
        <translation>Ayer </translation>
    </message>
</context>
<context>
    <name>UpdatePageClass</name>
    <message>
        <source>Access data</source>
        <translation>Datos de acceso</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Diario</translation>
    </message>
    <message>
        <source>Do not use access data from ManagementServer</source>
        <translation>No usar los datos de acceso del ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer</source>
        <translation>Descargar las actualizaciones de firmas del ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer,
or independently if no connection to ManagementServer can
be established.</source>
        <translation>Descargar las actualizaciones de firmas del ManagementServer,
o de forma independiente si no se puede establecer
conexión con el ManagementServer.</translation>
    </message>
    <message>
        <source>Download virus signature updates independently</source>
        <translation>Descargar las actualizaciones de firmas de forma independiente</translation>
    </message>
    <message>
        <source>Engine A:</source>
        <translation>Motor A:</translation>
    </message>
    <message>
        <source>Engine B:</source>
        <translation>Motor B:</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulario</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Cada hora</translation>
    </message>
    <message>
        <source>Last update:</source>
        <translation>Última actualización:</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>Manualmente</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>No disponible</translation>
    </message>
    <message>
        <source>Not yet done</source>
        <translation>Aún no realizada</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Contraseña:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Puerto:</translation>
    </message>
    <message>
        <source>Program update</source>
        <translation>Actualización del programa</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Servidor proxy</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Restablecer</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Programación</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>Update Source</source>
        <translation>Origen de la actualización</translation>
    </message>
    <message>
        <source>Use proxy server</source>
        <translation>Usar servidor proxy</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nombre de usuario:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versión:</translation>
    </message>
    <message>
        <source>Virus signature update</source>
        <translation>Actualizar firmas de virus</translation>
    </message>
</context>
</TS>

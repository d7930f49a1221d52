<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>DisableMonitorDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>Close</source>
        <comment>Button text</comment>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Application status</comment>
        <translation>En ejecución</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Application status</comment>
        <translation>Comprobando el estado</translation>
    </message>
    <message>
        <source>Background service stopped</source>
        <comment>Application status</comment>
        <translation>Servicio en segundo plano detenido</translation>
    </message>
    <message>
        <source>Scan server stopped</source>
        <comment>Application status</comment>
        <translation>Servidor de análisis detenido</translation>
    </message>
    <message>
        <source>HQS Address</source>
        <comment>Button text</comment>
        <translation>Dirección de HQS</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <comment>Button text</comment>
        <translation>Contactar con soporte</translation>
    </message>
    <message>
        <source>Connected</source>
        <comment>Connection status</comment>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>Not connected</source>
        <comment>Connection status</comment>
        <translation>No conectado</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Connection status</comment>
        <translation>Comprobando el estado</translation>
    </message>
    <message>
        <source>System Information saved as </source>
        <comment>File for reporting bug</comment>
        <translation>Información del sistema guardada como </translation>
    </message>
    <message>
        <source>The system information could not be saved.</source>
        <comment>File for reporting bug</comment>
        <translation>No se pudo guardar la información del sistema.</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <comment>Legal notice</comment>
        <translation>Todos los derechos reservados.</translation>
    </message>
</context>
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>About Veltra Security Client</source>
        <translation>Acerca de Veltra Security Client</translation>
    </message>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versión:</translation>
    </message>
    <message>
        <source>Security Software Status:</source>
        <translation>Estado del software de seguridad:</translation>
    </message>
    <message>
        <source>Management Server:</source>
        <translation>Servidor de administración:</translation>
    </message>
    <message>
        <source>Generate System Info</source>
        <translation>Generar información del sistema</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Contactar con soporte</translation>
    </message>
    <message>
        <source>About Source Sans Pro fonts</source>
        <translation>Acerca de las fuentes Source Sans Pro</translation>
    </message>
    <message>
        <source>About QT</source>
        <translation>Acerca de Qt</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Only root can change the management server address.</source>
        <comment>Permission notice</comment>
        <translation>Solo root puede cambiar la dirección del servidor de administración.</translation>
    </message>
    <message>
        <source>The management server address is not a valid host name or IPv4 address.</source>
        <comment>Input error</comment>
        <translation>La dirección del servidor de administración no es un nombre de host ni una dirección IPv4 válidos.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Input error</comment>
        <translation>El puerto debe ser un número entre 1 y 65535.</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialogClass</name>
    <message>
        <source>ManagementServer address</source>
        <translation>Dirección del servidor de administración</translation>
    </message>
    <message>
        <source>Management Server Address:</source>
        <translation>Dirección del servidor de administración:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Puerto:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Probar conexión</translation>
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
        <translation>Desactivar durante 5 minutos</translation>
    </message>
    <message>
        <source>Disable for 10 minutes</source>
        <translation>Desactivar durante 10 minutos</translation>
    </message>
    <message>
        <source>Disable for 15 minutes</source>
        <translation>Desactivar durante 15 minutos</translation>
    </message>
    <message>
        <source>Disable for 30 minutes</source>
        <translation>Desactivar durante 30 minutos</translation>
    </message>
    <message>
        <source>Disable for 1 hour</source>
        <translation>Desactivar durante 1 hora</translation>
    </message>
    <message>
        <source>Disable for 2 hours</source>
        <translation>Desactivar durante 2 horas</translation>
    </message>
    <message>
        <source>Disable for 4 hours</source>
        <translation>Desactivar durante 4 horas</translation>
    </message>
    <message>
        <source>Disable monitor until the next reboot</source>
        <translation>Desactivar el monitor hasta el próximo reinicio</translation>
    </message>
    <message>
        <source>Disable monitor</source>
        <translation>Desactivar el monitor</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open</source>
        <comment>Notification action</comment>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Open %1...</source>
        <comment>System tray action item text</comment>
        <translation>Abrir %1...</translation>
    </message>
    <message>
        <source>Software update available</source>
        <comment>System tray action item text</comment>
        <translation>Actualización de software disponible</translation>
    </message>
    <message>
        <source>Status Known</source>
        <comment>System tray action item text</comment>
        <translation>Estado conocido</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>System tray action item text</comment>
        <translation>Análisis</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <comment>System tray action item text</comment>
        <translation>Cuarentena</translation>
    </message>
    <message>
        <source>Signature Update</source>
        <comment>System tray action item text</comment>
        <translation>Actualización de firmas</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>System tray action item text</comment>
        <translation>Ayuda</translation>
    </message>
    <message>
        <source>About</source>
        <comment>System tray action item text</comment>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Malware detected</source>
        <comment>Notification title</comment>
        <translation>Malware detectado</translation>
    </message>
    <message>
        <source>File: %1
Action: %2</source>
        <comment>Notification text</comment>
        <translation>Archivo: %1
Acción: %2</translation>
    </message>
    <message>
        <source>Information %1</source>
        <comment>Notification title</comment>
        <translation>Información %1</translation>
    </message>
    <message>
        <source>Update %1</source>
        <comment>Notification title</comment>
        <translation>Actualización %1</translation>
    </message>
    <message>
        <source>%1 is out of date. Click to update.</source>
        <comment>Notification text</comment>
        <translation>%1 no está actualizado. Haga clic para actualizar.</translation>
    </message>
    <message>
        <source>Uninstall %1</source>
        <comment>Notification title</comment>
        <translation>Desinstalación %1</translation>
    </message>
    <message>
        <source>Program Uninstall %1 request received, click to uninstall...</source>
        <comment>Notification text</comment>
        <translation>Se ha recibido una solicitud para desinstalar %1, haga clic para desinstalar...</translation>
    </message>
</context>
<context>
    <name>SystemTrayIcon</name>
    <message>
        <source>Disable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Desactivar el monitor</translation>
    </message>
    <message>
        <source>Enable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Activar el monitor</translation>
    </message>
</context>
<context>
    <name>VLAVClientNotifierApplication</name>
    <message>
        <source>No connection to HQS</source>
        <comment>Connection status</comment>
        <translation>Sin conexión con el HQS</translation>
    </message>
    <message>
        <source>Connected to HQS</source>
        <comment>Connection status</comment>
        <translation>Conectado con el HQS</translation>
    </message>
    <message>
        <source>Monitor is disabled</source>
        <comment>RTP status</comment>
        <translation>El monitor está desactivado</translation>
    </message>
    <message>
        <source>Vlavclientd is not running</source>
        <comment>Application status</comment>
        <translation>Vlavclientd no se está ejecutando</translation>
    </message>
    <message>
        <source>Scan server is not running</source>
        <comment>Application status</comment>
        <translation>El servidor de análisis no se está ejecutando</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>MonitorPage</name>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Monitor on-access scan is currently disabled. It is recommended to enable the Monitor. Do you want to open the System Preferences now to allow the Veltra system software to be loaded?</source>
        <comment>Message box text</comment>
        <translation>El análisis en acceso del Monitor está desactivado. Se recomienda activar el Monitor. ¿Desea abrir ahora las Preferencias del Sistema para permitir que se cargue el software de sistema de Veltra?</translation>
    </message>
</context>
<context>
    <name>MonitorPageClass</name>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Estado:</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Activado</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Desactivado</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>Desactivado hasta el próximo reinicio</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>Desactivado durante 5 minutos</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>Desactivado durante 10 minutos</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>Desactivado durante 15 minutos</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>Desactivado durante 30 minutos</translation>
    </message>
    <message>
        <source>Disabled for 1 Hours</source>
        <translation>Desactivado durante 1 hora</translation>
    </message>
    <message>
        <source>Disabled for 2 Hours</source>
        <translation>Desactivado durante 2 horas</translation>
    </message>
    <message>
        <source>Disabled for 4 Hours</source>
        <translation>Desactivado durante 4 horas</translation>
    </message>
</context>
</TS>

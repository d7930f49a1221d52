<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>O seu computador está protegido</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>O seu computador está em risco</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Ainda não efetuado.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>Ocorrências suspeitas %1, vírus %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>Nenhum vírus encontrado.</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>Ainda não efetuado.</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>Hoje </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>Ontem </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>O seu computador está em risco</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Ativado</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Desativado</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>Desativado até ao próximo reinício</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>Desativado durante 5 minutos</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>Desativado durante 10 minutos</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>Desativado durante 15 minutos</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>Desativado durante 30 minutos</translation>
    </message>
    <message>
        <source>Disabled for 1 hour</source>
        <translation>Desativado durante 1 hora</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>Desativado durante 2 horas</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>Desativado durante 4 horas</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>Última verificação</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>Ainda não efetuado.</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>Verificar o computador agora</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>Última atualização</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Atualizar agora</translation>
    </message>
</context>
</TS>

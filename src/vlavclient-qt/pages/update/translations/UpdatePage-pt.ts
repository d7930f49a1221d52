<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>UpdatePage</name>
    <message>
        <source>Error - Update is not allowed</source>
        <comment>Update status</comment>
        <translation>Erro - atualização não permitida</translation>
    </message>
    <message>
        <source>Error - Update is not allowed in this country</source>
        <comment>Update status</comment>
        <translation>Erro - atualização não permitida neste país</translation>
    </message>
    <message>
        <source>Error - authentication failed</source>
        <comment>Update status</comment>
        <translation>Erro - falha na autenticação</translation>
    </message>
    <message>
        <source>Error - signature UpToDate</source>
        <comment>Update status</comment>
        <translation>Erro - assinaturas já atualizadas</translation>
    </message>
    <message>
        <source>Error by database operation</source>
        <comment>Update status</comment>
        <translation>Erro numa operação da base de dados</translation>
    </message>
    <message>
        <source>Error while loading files</source>
        <comment>Update status</comment>
        <translation>Erro ao carregar os ficheiros</translation>
    </message>
    <message>
        <source>Error while opening database</source>
        <comment>Update status</comment>
        <translation>Erro ao abrir a base de dados</translation>
    </message>
    <message>
        <source>Error while opening file</source>
        <comment>Update status</comment>
        <translation>Erro ao abrir o ficheiro</translation>
    </message>
    <message>
        <source>Error while processing update</source>
        <comment>Update status</comment>
        <translation>Erro ao processar a atualização</translation>
    </message>
    <message>
        <source>Error, because login data deleted</source>
        <comment>Update status</comment>
        <translation>Erro: os dados de acesso foram eliminados</translation>
    </message>
    <message>
        <source>Error, invalid instruction</source>
        <comment>Update status</comment>
        <translation>Erro: instrução inválida</translation>
    </message>
    <message>
        <source>Error, invalid login data</source>
        <comment>Update status</comment>
        <translation>Erro: dados de acesso inválidos</translation>
    </message>
    <message>
        <source>Error, invalid parameter</source>
        <comment>Update status</comment>
        <translation>Erro: parâmetro inválido</translation>
    </message>
    <message>
        <source>Finished successfully</source>
        <comment>Update status</comment>
        <translation>Concluída com êxito</translation>
    </message>
    <message>
        <source>No update files on server</source>
        <comment>Update status</comment>
        <translation>Nenhum ficheiro de atualização no servidor</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Ainda não efetuada.</translation>
    </message>
    <message>
        <source>Program updates are not installed from this page on this system.</source>
        <comment>Update status</comment>
        <translation>Neste sistema, as atualizações do programa não são instaladas a partir desta página.</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Update status</comment>
        <translation>Em execução</translation>
    </message>
    <message>
        <source>Updating ...</source>
        <comment>Update status</comment>
        <translation>A atualizar...</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Message box text</comment>
        <translation>A porta tem de ser um número entre 1 e 65535.</translation>
    </message>
    <message>
        <source>No proxy settings</source>
        <comment>Connection info</comment>
        <translation>Sem definições de proxy</translation>
    </message>
    <message>
        <source>Using access data from HQS</source>
        <comment>Connection info</comment>
        <translation>Dados de acesso do ManagementServer</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Update status</comment>
        <translation>Hoje </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Update status</comment>
        <translation>Ontem </translation>
    </message>
</context>
<context>
    <name>UpdatePageClass</name>
    <message>
        <source>Access data</source>
        <translation>Dados de acesso</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Diariamente</translation>
    </message>
    <message>
        <source>Do not use access data from ManagementServer</source>
        <translation>Não utilizar os dados de acesso do ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer</source>
        <translation>Transferir as atualizações de assinaturas do ManagementServer</translation>
    </message>
    <message>
        <source>Download virus signature updates from ManagementServer,
or independently if no connection to ManagementServer can
be established.</source>
        <translation>Transferir as atualizações de assinaturas do ManagementServer,
ou de forma independente se não for possível estabelecer
ligação ao ManagementServer.</translation>
    </message>
    <message>
        <source>Download virus signature updates independently</source>
        <translation>Transferir as atualizações de assinaturas de forma independente</translation>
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
        <translation>Formulário</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>Anfitrião:</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>De hora a hora</translation>
    </message>
    <message>
        <source>Last update:</source>
        <translation>Última atualização:</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>Manualmente</translation>
    </message>
    <message>
        <source>Not available</source>
        <translation>Não disponível</translation>
    </message>
    <message>
        <source>Not yet done</source>
        <translation>Ainda não efetuada</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Palavra-passe:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Porta:</translation>
    </message>
    <message>
        <source>Program update</source>
        <translation>Atualização do programa</translation>
    </message>
    <message>
        <source>Proxy server</source>
        <translation>Servidor proxy</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Repor</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Agendamento</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Definições</translation>
    </message>
    <message>
        <source>Update Source</source>
        <translation>Origem da atualização</translation>
    </message>
    <message>
        <source>Use proxy server</source>
        <translation>Utilizar servidor proxy</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nome de utilizador:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versão:</translation>
    </message>
    <message>
        <source>Virus signature update</source>
        <translation>Atualizar assinaturas de vírus</translation>
    </message>
</context>
</TS>

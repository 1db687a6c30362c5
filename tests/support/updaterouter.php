<?php
// Router for the update folder in the tests: records each request to the update file, holds its
// answer while the file "hold" exists beside the document root (at most a minute), and serves
// /secure/slow/NAME as a download that stalls after its first bytes.
$docroot = $_SERVER['DOCUMENT_ROOT'];
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
if ($path === '/secure/QuilmIP.INF') {
    file_put_contents(dirname($docroot) . '/requests.log',
        ($_SERVER['HTTP_USER_AGENT'] ?? '') . "\n", FILE_APPEND | LOCK_EX);
    for ($i = 0; $i < 1200 && file_exists(dirname($docroot) . '/hold'); $i++) {
        usleep(50000);
    }
}
if (strncmp($path, '/secure/slow/', 13) === 0) {
    $file = $docroot . '/secure/' . basename($path);
    header('Content-Type: application/octet-stream');
    header('Content-Length: ' . filesize($file));
    echo substr(file_get_contents($file), 0, 65536);
    flush();
    sleep(60);
    return true;
}
return false;

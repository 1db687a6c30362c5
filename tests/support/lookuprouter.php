<?php
// Router for PHP's built-in server in the tests. The fixture folder holds the served folder
// (docroot/, with the real myip.php), the scenario the test chose (scenario.json and
// scenario.body) and the record of every request received (requests.jsonl).
$docroot = $_SERVER['DOCUMENT_ROOT'];
$fixture = dirname($docroot);
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);

// Credentials are kept as base64 so that any byte reaches the test unchanged.
$user = $_SERVER['PHP_AUTH_USER'] ?? null;
$password = $_SERVER['PHP_AUTH_PW'] ?? null;
$record = [
    'method' => $_SERVER['REQUEST_METHOD'],
    'uri' => $_SERVER['REQUEST_URI'],
    'remoteAddress' => $_SERVER['REMOTE_ADDR'],
    'headers' => getallheaders(),
    'user' => $user === null ? null : base64_encode($user),
    'password' => $password === null ? null : base64_encode($password),
];
file_put_contents($fixture . '/requests.jsonl',
    json_encode($record, JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE) . "\n",
    FILE_APPEND | LOCK_EX);

if ($path === '/real/myip.php') {
    require $docroot . '/myip.php';
    return true;
}

$scenarioFile = $fixture . '/scenario.json';
if ($path === '/myip.php' && is_file($scenarioFile)) {
    $scenario = json_decode(file_get_contents($scenarioFile), true);
    http_response_code($scenario['status']);
    foreach ($scenario['headers'] as $name => $value) {
        header($name . ': ' . $value);
    }
    readfile($fixture . '/scenario.body');
    return true;
}

// Everything else as the built-in server would serve it, /myip.php included.
return false;

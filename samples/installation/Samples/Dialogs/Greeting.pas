unit Greeting;

interface

function GreetingFor(const Name: string): string;

implementation

function GreetingFor(const Name: string): string;
begin
  if Name = '' then
    GreetingFor := 'Hello, whoever you are'
  else
    GreetingFor := 'Hello, ' + Name;
end;

end.
